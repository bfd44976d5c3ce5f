// Walking a 100,000-row table through a dataset, reading every field, side
// by side with a bare sqlite3_step loop over the same rows; and the memory a
// report's walk over 10,000 and 100,000 rows of eight fields (one a
// 200-character text) costs. Peak memory is per process: run each size on
// its own (bench/dataset_memory.sh does).
#include "platform/core/Variant.h"
#include "platform/data/Connection.h"
#include "platform/data/Fields.h"
#include "platform/data/Query.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <cstdio>
#include <cstring>

namespace {

constexpr int kRows = 100000;

// One data file for the whole run, made from the shipped schema.
const QString &DataFile()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString file = dir.filePath(QStringLiteral("bench.db3"));
        // The schema in the source tree, found upwards from the program.
        QDir up = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(QLatin1Char('/'), 0, -2);
        while (!up.exists(QStringLiteral("resources/gerador_dados.sql")) && up.cdUp()) {}
        QFile schema(up.filePath(QStringLiteral("resources/gerador_dados.sql")));
        if (!schema.open(QIODevice::ReadOnly))
            std::abort();
        sqlite3 *db = nullptr;
        sqlite3_open(file.toUtf8().constData(), &db);
        sqlite3_exec(db, schema.readAll().constData(), nullptr, nullptr, nullptr);
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(db,
                           "INSERT INTO RECEBER (REC_CLIENTE, REC_CONTA, REC_PARCELA, REC_DOCUMENTO, REC_DT_EMISSAO, "
                           "REC_HR_EMISSAO, REC_DT_VENCIMENTO, REC_VR_TOTAL, REC_OBS) VALUES "
                           "(1, 'CONTA', ?1, 'DOC-' || ?2, '2024-01-15', '10:30:00', '2024-02-15', ?2 * 1.25, "
                           "'cento e vinte e cinco reais')",
                           -1, &st, nullptr);
        for (int i = 1; i <= kRows; ++i) {
            const QByteArray parcela = QByteArray::number(i % 12 + 1) + "/12";
            sqlite3_bind_text(st, 1, parcela.constData(), int(parcela.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int(st, 2, i);
            sqlite3_step(st);
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        return file;
    }();
    return path;
}

void BM_DataSetOpenAndWalk(benchmark::State &state)
{
    TDBConnection conn;
    conn.SetProtocol(QStringLiteral("sqlite-3"));
    conn.SetDatabase(DataFile());
    TQuery q;
    q.SetConnection(&conn);
    q.SetSQL(QStringLiteral("SELECT * FROM RECEBER ORDER BY REC_CODIGO ASC"));
    for (auto _ : state) {
        q.Open();
        const int n = q.FieldCount();
        int64_t rows = 0;
        for (q.First(); !q.Eof(); q.Next()) {
            for (int i = 0; i < n; ++i) {
                Variant v = q.Fields(i)->Value();
                benchmark::DoNotOptimize(v);
            }
            ++rows;
        }
        if (rows != kRows)
            state.SkipWithError("wrong row count");
        q.Close();
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_DataSetOpenAndWalk)->Unit(benchmark::kMillisecond);

void BM_BareSqliteStep(benchmark::State &state)
{
    sqlite3 *db = nullptr;
    // Opened as the driver opens its connections.
    sqlite3_open_v2(DataFile().toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    for (auto _ : state) {
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(db, "SELECT * FROM RECEBER ORDER BY REC_CODIGO ASC", -1, &st, nullptr);
        const int n = sqlite3_column_count(st);
        int64_t rows = 0;
        while (sqlite3_step(st) == SQLITE_ROW) {
            for (int i = 0; i < n; ++i) {
                switch (sqlite3_column_type(st, i)) {
                case SQLITE_INTEGER: benchmark::DoNotOptimize(sqlite3_column_int64(st, i)); break;
                case SQLITE_FLOAT: benchmark::DoNotOptimize(sqlite3_column_double(st, i)); break;
                case SQLITE_TEXT: {
                    // Text has to become text somewhere; the same QString the dataset makes.
                    QString s(static_cast<const QChar *>(sqlite3_column_text16(st, i)),
                              sqlite3_column_bytes16(st, i) / 2);
                    benchmark::DoNotOptimize(s);
                    break;
                }
                default: break;
                }
            }
            ++rows;
        }
        sqlite3_finalize(st);
        if (rows != kRows)
            state.SkipWithError("wrong row count");
    }
    sqlite3_close(db);
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_BareSqliteStep)->Unit(benchmark::kMillisecond);

// A field of /proc/self/status ("VmHWM:", "VmRSS:") in megabytes.
double StatusMB(const char *key)
{
    FILE *f = std::fopen("/proc/self/status", "r");
    if (!f)
        return 0;
    char line[256];
    double kb = 0;
    const size_t n = std::strlen(key);
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, key, n) == 0)
            kb = std::atof(line + n);
    std::fclose(f);
    return kb / 1024.0;
}

// A table shaped like a report's: eight fields, one a 200-character text.
QString ReportTable(int rows)
{
    static QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("rows%1.db3").arg(rows));
    if (QFile::exists(file))
        return file;
    sqlite3 *db = nullptr;
    sqlite3_open(file.toUtf8().constData(), &db);
    sqlite3_exec(db,
                 "CREATE TABLE ITENS (ID INTEGER PRIMARY KEY, DOCUMENTO VARCHAR(20), CLIENTE VARCHAR(60), "
                 "EMISSAO DATE, VENCIMENTO DATE, VALOR NUMERIC(15,2), PARCELA INTEGER, OBS VARCHAR(250));"
                 "BEGIN",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO ITENS VALUES (?1, 'DOC-' || ?1, 'Cliente número ' || (?1 % 97), '2024-01-15', "
                       "'2024-02-15', ?1 * 1.25, ?1 % 12 + 1, ?2)",
                       -1, &st, nullptr);
    QByteArray obs;
    for (int i = 1; i <= rows; ++i) {
        obs = QByteArray("Observação ") + QByteArray::number(i) + ' ';
        while (obs.size() < 201) // 200 characters: "ç" and "ã" take two bytes
            obs += "texto de exemplo que se quebra em várias linhas ";
        obs = QString::fromUtf8(obs).left(200).toUtf8();
        sqlite3_bind_int(st, 1, i);
        sqlite3_bind_text(st, 2, obs.constData(), int(obs.size()), SQLITE_TRANSIENT);
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return file;
}

// Opens the rows as a report does and walks them once, reading every field
// as text (what a memo shows); reports the process's peak and the growth
// over the memory it had before the first open.
void ReportWalk(benchmark::State &state, void (*open)(TQuery &))
{
    const int rows = int(state.range(0));
    TDBConnection conn;
    conn.SetProtocol(QStringLiteral("sqlite-3"));
    conn.SetDatabase(ReportTable(rows));
    TQuery q;
    q.SetConnection(&conn);
    q.SetSQL(QStringLiteral("SELECT * FROM ITENS ORDER BY ID"));
    const double before = StatusMB("VmRSS:");
    for (auto _ : state) {
        open(q);
        const int n = q.FieldCount();
        int64_t seen = 0;
        for (q.First(); !q.Eof(); q.Next()) {
            for (int i = 0; i < n; ++i) {
                QString v = q.Fields(i)->AsString();
                benchmark::DoNotOptimize(v);
            }
            ++seen;
        }
        if (seen != rows)
            state.SkipWithError("wrong row count");
        q.Close();
    }
    state.counters["peak_MB"] = StatusMB("VmHWM:");
    state.counters["growth_MB"] = StatusMB("VmHWM:") - before;
    state.SetItemsProcessed(state.iterations() * rows);
}

void BM_ReportWalkBuffered(benchmark::State &state)
{
    ReportWalk(state, [](TQuery &q) { q.Open(); });
}
BENCHMARK(BM_ReportWalkBuffered)->Arg(10000)->Arg(100000)->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_ReportWalkForward(benchmark::State &state)
{
    ReportWalk(state, [](TQuery &q) { q.OpenForward(); });
}
BENCHMARK(BM_ReportWalkForward)->Arg(10000)->Arg(100000)->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace
