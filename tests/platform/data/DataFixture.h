/*
 * Gives each test a new SQLite data file, built by running the shipped schema script inside a
 * temporary folder that is removed along with the fixture. Exec and Scalar each open their own
 * connection per call, so they read and write the file beside whichever connection the test itself
 * drives.
 */
#pragma once
// A fresh data file made from the shipped schema, in a temporary folder.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sqlite3.h>

class DataFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_path = m_dir.filePath(QStringLiteral("gerador_dados.db3"));
        QFile schema(QDir::cleanPath(QStringLiteral(QUIRAMOR_TEST_DATA "/../../resources/gerador_dados.sql")));
        ASSERT_TRUE(schema.open(QIODevice::ReadOnly));
        const QByteArray sql = schema.readAll();
        sqlite3 *db = nullptr;
        // sqlite3_open creates the file, so it exists once this succeeds; Exec and Scalar open it
        // without a create flag and depend on that.
        ASSERT_EQ(sqlite3_open(m_path.toUtf8().constData(), &db), SQLITE_OK);
        char *err = nullptr;
        const int rc = sqlite3_exec(db, sql.constData(), nullptr, nullptr, &err);
        // The error text is copied before sqlite3_free so the assertion can still print it; err
        // stays null on success.
        const QString msg = QString::fromUtf8(err ? err : "");
        sqlite3_free(err);
        sqlite3_close(db);
        ASSERT_EQ(rc, SQLITE_OK) << msg.toStdString();
    }
    // Runs SQL straight on the file, beside the layer under test.
    void Exec(const char *sql)
    {
        sqlite3 *db = nullptr;
        ASSERT_EQ(sqlite3_open_v2(m_path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        char *err = nullptr;
        const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &err);
        const QString msg = QString::fromUtf8(err ? err : "");
        sqlite3_free(err);
        sqlite3_close(db);
        ASSERT_EQ(rc, SQLITE_OK) << msg.toStdString();
    }
    QString Scalar(const char *sql)
    {
        sqlite3 *db = nullptr;
        sqlite3_open_v2(m_path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt *st = nullptr;
        QString out;
        // Yields the first column of the first row as text, or an empty string when the statement
        // fails to prepare or returns no row.
        if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
            out = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
        sqlite3_close(db);
        return out;
    }

    QTemporaryDir m_dir;
    QString m_path;
};
