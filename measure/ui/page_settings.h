#pragma once
// The few configuration values the test page reads and writes itself:
// PageGloss/DispRef (written on every view switch), the test tool's position
// under TestTool, and the hint font and colours under PageGloss. The
// application's configuration implements this; tests use MemoryPageSettings.
#include <QHash>
#include <QString>

namespace lumetra {

class PageSettings {
public:
    virtual ~PageSettings() = default;
    virtual int readInt(const QString& section, const QString& key, int defaultValue) const = 0;
    virtual QString readText(const QString& section, const QString& key,
                             const QString& defaultValue) const = 0;
    virtual void writeInt(const QString& section, const QString& key, int value) = 0;
};

class MemoryPageSettings : public PageSettings {
public:
    int readInt(const QString& section, const QString& key, int defaultValue) const override {
        auto it = values_.constFind(section + u'/' + key);
        return it == values_.constEnd() ? defaultValue : it->toInt();
    }
    QString readText(const QString& section, const QString& key, const QString& defaultValue) const override {
        return values_.value(section + u'/' + key, defaultValue);
    }
    void writeInt(const QString& section, const QString& key, int value) override {
        values_.insert(section + u'/' + key, QString::number(value));
    }
    void writeText(const QString& section, const QString& key, const QString& value) {
        values_.insert(section + u'/' + key, value);
    }
    bool contains(const QString& section, const QString& key) const {
        return values_.contains(section + u'/' + key);
    }

private:
    QHash<QString, QString> values_;
};

}  // namespace lumetra
