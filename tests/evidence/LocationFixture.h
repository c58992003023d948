#pragma once

#include "db/UniqueKey.h"
#include "tests/evidence/EvidenceFixture.h"

namespace ek::test {

// Storage locations of a test room, and where its items are.
class Locations
{
public:
    explicit Locations(EvidenceDatabases& data) : m_data(data) {}

    // A new location; its number, as the database gave it.
    qint64 add(const QString& building, const QString& room)
    {
        const QString key = newUniqueKey();
        m_data.evidence().exec(QStringLiteral("INSERT INTO EVP_LOC (UNIQUEKEY, BUILDING, ROOM) VALUES (:K, :B, :R)"),
                               {{"K", key}, {"B", building}, {"R", room}});
        return m_data.evidence().scalar(QStringLiteral("SELECT LOCNO FROM EVP_LOC WHERE UNIQUEKEY = :K"), {{"K", key}}).toLongLong();
    }

    // The item's LOCNO as stored (empty when it has none).
    QString of(const QString& evpNo)
    {
        return m_data.evidence().scalar(QStringLiteral("SELECT LOCNO FROM EVP_PRP WHERE EVPNO = :N"), {{"N", evpNo}}).toString().trimmed();
    }

    void put(const QString& evpNo, qint64 locNo)
    {
        m_data.evidence().exec(QStringLiteral("UPDATE EVP_PRP SET LOCNO = :L WHERE EVPNO = :N"), {{"L", QString::number(locNo)}, {"N", evpNo}});
    }

private:
    EvidenceDatabases& m_data;
};

} // namespace ek::test
