#include "targets.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

// Every kept fuzz input (the seeds and each crash found) goes through its target again; a target
// aborts on a broken property, which fails this test.
namespace {

void Replay(const char* corpus, int (*target)(const uint8_t*, size_t))
{
    const QDir dir(QStringLiteral(LOMARIX_FUZZ_CORPUS) + u'/' + QLatin1String(corpus));
    const QStringList files = dir.entryList(QDir::Files);
    EXPECT_FALSE(files.isEmpty()) << "no inputs in " << dir.path().toStdString();
    for (const QString& name : files) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        SCOPED_TRACE(name.toStdString());
        target(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()));
    }
}

TEST(FuzzReplay, SettingsFile)
{
    Replay("settings_file", fuzz::SettingsFile);
}

TEST(FuzzReplay, IntegerForms)
{
    Replay("integer_forms", fuzz::IntegerForms);
}

TEST(FuzzReplay, AnsiText)
{
    Replay("ansi_text", fuzz::AnsiText);
}

TEST(FuzzReplay, JournalFile)
{
    Replay("journal", fuzz::JournalFile);
}

TEST(FuzzReplay, ImportFile)
{
    Replay("import_file", fuzz::ImportFile);
}

} // namespace
