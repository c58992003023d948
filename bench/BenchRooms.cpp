/*
 * Builds and caches seeded benchmark rooms. A room is a demo suite created without items, whose
 * evidence database is then seeded with items and persons. A marker file beside the room holds a
 * fingerprint of the evidence schema and the item count. seededRoom picks the engine. A room is
 * built again whenever its marker is missing or holds a different fingerprint, and the marker is
 * written last so that a failed build is never reused. roomModule and rawConnection then open
 * connections onto a room's returned connection strings.
 */
#include "bench/BenchRooms.h"

#include "db/ConnectionString.h"
#include "db/Schema.h"
#include "tests/support/TestDatabases.h"
#include "tools/Seeder.h"
#include "tools/SuiteCreation.h"
#include "tools/SuiteReferenceData.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <iostream>
#include <stdexcept>

namespace ek::bench {

namespace {

QString cacheFolder()
{
    const QString v = qEnvironmentVariable("EK_BENCH_CACHE");
    return v.isEmpty() ? QStringLiteral("/tmp/ek-search-bench") : v;
}

// Changes when the evidence tables or their indexes change, so a cached room is never measured with
// an old schema.
QString roomFingerprint(Engine engine, qint64 items)
{
    // Hashes with SHA-1 every CREATE statement that this engine's dialect produces for the
    // Evidence tables, then the item count, and returns the digest as hex. A change to a table, an
    // index or the size therefore changes the fingerprint.
    QCryptographicHash hash(QCryptographicHash::Sha1);
    const auto dialect = SqlDialect::create(engine, QStringLiteral("Evidence"));
    for (const TableDef& t : schema::tablesOf(QStringLiteral("Evidence")))
        for (const QString& sql : schema::createStatements(t, *dialect))
            hash.addData(sql.toUtf8());
    hash.addData(QByteArray::number(items));
    return QString::fromLatin1(hash.result().toHex());
}

// A missing or unreadable marker counts as a mismatch. The contents are trimmed, so a trailing
// newline still matches.
bool markerMatches(const QString& path, const QString& fingerprint)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) && QString::fromLatin1(f.readAll()).trimmed() == fingerprint;
}

void writeMarker(const QString& path, const QString& fingerprint)
{
    QFile f(path);
    // Truncates any old contents; failing to open or write throws, so a build is never taken as
    // finished without its marker.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(fingerprint.toLatin1()) < 0)
        throw std::runtime_error("cannot write " + path.toStdString());
}

// Loads the reference data from the evidence database itself, then seeds it with items and
// persons.
void seed(const QString& evidenceConnection, qint64 items)
{
    WdSqlDatabase db;
    db.setConnectionString(evidenceConnection);
    db.open();
    const tools::SuiteReferenceData reference = tools::SuiteReferenceData::load(db);
    tools::SeedOptions options;
    options.items = items;
    options.withPersons = true;
    options.progress = [](qint64 done, qint64 total) {
        // Prints only when done is a multiple of 100,000 or equals total.
        if (done % 100000 == 0 || done == total)
            std::cerr << "  seeded " << done << " of " << total << " items" << std::endl;
    };
    tools::seedItems(db, reference, options);
}

SeededRoom sqliteRoom(qint64 items)
{
    const QString folder = cacheFolder() + QStringLiteral("/sqlite-") + QString::number(items);
    const QString marker = folder + QStringLiteral(".ready");
    const QString fingerprint = roomFingerprint(Engine::SQLite, items);
    // Builds the connection string for data/<name>.db in the room folder, for example
    // data/Evidence.db.
    const auto file = [&](const char* name) {
        return QStringLiteral("Provider=SQLite;Data Source=") + folder + QStringLiteral("/data/") + QLatin1String(name) + QStringLiteral(".db");
    };
    if (!markerMatches(marker, fingerprint)) {
        std::cerr << "Seeding a SQLite room of " << items << " items in " << folder.toStdString() << std::endl;
        QDir().mkpath(cacheFolder());
        // The old marker is removed before anything is rebuilt, so a run that fails midway leaves
        // no marker and the next run starts over.
        QFile::remove(marker);
        tools::DemoOptions demo;
        demo.items = 0;
        demo.password = roomPassword();
        tools::createDemoSuite(folder, true, demo);
        seed(file("Evidence"), items);
        writeMarker(marker, fingerprint);
    }
    // The four strings fill the connections in order Evidence, Offense, CAD, Cfg. SQLite needs no
    // server password, and the MNI file serves as the name index.
    return {{file("Evidence"), file("Offense"), file("CAD"), file("Cfg")}, folder + QStringLiteral("/WardLINE.Cfg/WardLINE.ini"), {}, file("MNI")};
}

SeededRoom postgresRoom(qint64 items)
{
    const QString database = QStringLiteral("ek_bench_search_%1").arg(items);
    const QString folder = cacheFolder() + QStringLiteral("/postgres-") + QString::number(items);
    const QString marker = folder + QStringLiteral(".ready");
    const QString fingerprint = roomFingerprint(Engine::PostgreSQL, items);
    const QString admin = test::postgresAdminConnectionString();
    // Each suite database is a lower-case schema of the room's database, reached through the admin
    // connection string with Initial Catalog and Schema overlaid.
    const auto schema = [&](const char* name) {
        return connstr::applyOverlay(admin, QStringLiteral("Initial Catalog=%1;Schema=%2").arg(database, QLatin1String(name)));
    };
    if (!markerMatches(marker, fingerprint)) {
        std::cerr << "Seeding a PostgreSQL room of " << items << " items in database " << database.toStdString() << std::endl;
        QDir().mkpath(folder);
        QFile::remove(marker);
        {
            WdSqlDatabase db;
            db.setConnectionString(connstr::applyOverlay(admin, QStringLiteral("Schema=public")));
            db.open();
            db.exec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(database));
        }
        tools::PostgresSuiteOptions options;
        options.connectionString = connstr::applyOverlay(admin, QStringLiteral("Initial Catalog=") + database);
        options.iniPath = folder + QStringLiteral("/WardLINE.ini");
        options.createDatabase = true;
        options.replaceIni = true;
        tools::DemoOptions demo;
        demo.items = 0;
        demo.password = roomPassword();
        options.demo = demo;
        tools::createPostgresSuite(options);
        seed(schema("evidence"), items);
        writeMarker(marker, fingerprint);
    }
    // The server password comes from the admin connection string's Password key.
    return {{schema("evidence"), schema("offense"), schema("cad"), schema("cfg")},
            folder + QStringLiteral("/WardLINE.ini"),
            connstr::value(admin, QStringLiteral("Password")),
            schema("mni")};
}

} // namespace

// For example, EK_BENCH_ITEMS="1000, 50000," gives {1000, 50000}, with blank entries skipped. An
// unset or blank variable gives {fallback}, and an entry that is not a number reads as 0 and is
// kept.
QVector<qint64> roomSizes(qint64 fallback)
{
    QVector<qint64> sizes;
    for (const QByteArray& size : qgetenv("EK_BENCH_ITEMS").split(','))
        if (!size.trimmed().isEmpty())
            sizes << size.trimmed().toLongLong();
    return sizes.isEmpty() ? QVector<qint64>{fallback} : sizes;
}

QString roomPassword()
{
    return QStringLiteral("Bench2024pw");
}

SeededRoom seededRoom(Engine engine, qint64 items)
{
    return engine == Engine::SQLite ? sqliteRoom(items) : postgresRoom(items);
}

// The reference data is loaded before the login is applied.
std::unique_ptr<EvidenceModule> roomModule(const SeededRoom& room)
{
    auto module = std::make_unique<EvidenceModule>(room.connections);
    module->openReferenceData();
    module->applyLogin(QStringLiteral("BENCH"), QString(), true);
    return module;
}

// Opens only the evidence database.
std::unique_ptr<WdSqlDatabase> rawConnection(const SeededRoom& room)
{
    auto db = std::make_unique<WdSqlDatabase>();
    db->setConnectionString(room.connections.evidence);
    db->open();
    return db;
}

} // namespace ek::bench
