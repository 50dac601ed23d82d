#include "archive/archive_csv.h"

#include <QStringList>

#include "measure/atomic_file.h"
#include "standards/library_text.h"

namespace lumetra {

namespace {

// A field with a separator, a quote or a line break goes in quotes.
QString field(const QString& text) {
    if (!text.contains(u',') && !text.contains(u'"') && !text.contains(u'\n') && !text.contains(u'\r'))
        return text;
    return u'"' + QString(text).replace(QStringLiteral("\""), QStringLiteral("\"\"")) + u'"';
}

QString number(float v) {
    return QString::number(double(v), 'f', 2);
}

}  // namespace

QByteArray archiveCsv(const std::vector<ArchivedSession>& sessions) {
    QString text = QStringLiteral(
        "session,date,station,operator,model,version,standard,standard_20,standard_60,standard_85,tolerance,"
        "file,reading,time,gloss_20,gloss_60,gloss_85\r\n");
    for (const ArchivedSession& s : sessions) {
        const QStringList head = {QString::number(s.id),
                                  field(sessionDate(s)),
                                  field(s.station),
                                  field(s.operatorName),
                                  field(s.model),
                                  field(s.version),
                                  field(fromInstrumentText(s.standardName)),
                                  number(s.standardValue.gloss20),
                                  number(s.standardValue.gloss60),
                                  number(s.standardValue.gloss85),
                                  number(s.tolerance),
                                  field(s.filePath)};
        for (std::size_t i = 0; i < s.readings.size(); ++i) {
            const ArchivedReading& r = s.readings[i];
            text += head.join(u',') + u',' +
                    QStringList{QString::number(i + 1), archiveTimeText(r.time), number(r.value.gloss20),
                                number(r.value.gloss60), number(r.value.gloss85)}
                        .join(u',') +
                    QStringLiteral("\r\n");
        }
    }
    return text.toUtf8();
}

bool writeArchiveCsv(const QString& path, const std::vector<ArchivedSession>& sessions) {
    const QByteArray bytes = archiveCsv(sessions);
    return gloss::replaceFileAtomically(
        path.toStdString(),
        std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size())));
}

}  // namespace lumetra
