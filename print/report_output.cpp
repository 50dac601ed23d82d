#include "report_output.h"

#include <QDir>
#include <QFileInfo>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QSaveFile>

#include "report_painter.h"

namespace lumetra {

bool writeReportPdf(const ReportPainter& report, const QString& path, QString* error) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error != nullptr) {
            *error = file.errorString();
        }
        return false;
    }
    {
        QPdfWriter writer(&file);
        // The report keeps its own margins; the page gives it all of A4.
        writer.setPageLayout(
            QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
        writer.setTitle(QStringLiteral("Report of Gloss Testing"));
        writer.setCreator(QStringLiteral("Lumetra"));
        QPainter painter;
        if (!painter.begin(&writer)) {
            file.cancelWriting();
            if (error != nullptr) {
                *error = QStringLiteral("cannot start the PDF writer");
            }
            return false;
        }
        report.paintAll(painter, writer);
        painter.end();
    }
    if (!file.commit()) {
        if (error != nullptr) {
            *error = file.errorString();
        }
        return false;
    }
    return true;
}

bool printReport(const ReportPainter& report, QPrinter& printer) {
    QPainter painter;
    if (!painter.begin(&printer)) {
        return false;
    }
    report.paintAll(painter, printer);
    return painter.end();
}

QString reportPdfName(const QString& testFilePath, const QString& dir) {
    if (testFilePath.isEmpty()) {
        return QDir(dir).filePath(QStringLiteral("report.pdf"));
    }
    const QFileInfo info(testFilePath);
    return info.dir().filePath(info.completeBaseName() + QStringLiteral(".pdf"));
}

}  // namespace lumetra
