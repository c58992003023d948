/*
 * Seals chain-of-custody rows with a hash chain and checks those seals. An item's entries, in
 * date, time and key order, are encoded field by field and hashed, and each digest folds in the
 * one before it, starting from chainStart(). An entry stores the previous digest's tag plus its
 * own digest as hex. The item's head stores the newest entry's full digest plus a digest over the
 * item's own fields. ChainWalk replays this over stored rows to report the first broken link of
 * each item, checkRoom drives it over every item, and sealUnsealedItems with SealWrites computes
 * and writes seals for items that have no head yet.
 */
#include "db/CustodySeals.h"

#include "db/Error.h"
#include "db/RowReader.h"
#include "db/SqlDialect.h"
#include "db/WdSqlDatabase.h"

#include <QtEndian>
#include <algorithm>
#include <sodium.h>

namespace ek::custodyseals {

namespace {

// Told apart in the hash, so that an entry's encoding can never pass for an item's.
constexpr char entryKind = 'E';
constexpr char itemKind = 'I';

// Items read per statement when sealing a room: their entries come with them in one result.
constexpr int itemsPerBatch = 5000;

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// "yyyy-MM-dd[(T| )HH:mm[:ss[.f...]]]" as the engines write a date-time in text, in the canonical
// form; nullopt for any other text.
std::optional<QByteArray> canonicalFromText(QStringView text)
{
    const qsizetype n = text.size();
    const auto digitsAt = [&](std::initializer_list<int> places) {
        for (int i : places)
            if (i >= n || !isDigit(text[i]))
                return false;
        return true;
    };
    // Positions are fixed: year 0–3, month 5–6, day 8–9, hour 11–12, minute 14–15, second 17–18,
    // fraction from 20.
    if (n < 10 || text[4] != u'-' || text[7] != u'-' || !digitsAt({0, 1, 2, 3, 5, 6, 8, 9}))
        return std::nullopt;
    // Parts missing from the text stay zero, so a bare "yyyy-MM-dd" becomes
    // "yyyy-MM-ddT00:00:00.000".
    QByteArray out("0000-00-00T00:00:00.000");
    const auto copy = [&](qsizetype from, qsizetype count) {
        for (qsizetype i = from; i < from + count; ++i)
            out[i] = char(text[i].unicode());
    };
    copy(0, 10);
    if (n == 10)
        return out;
    // Both separators are accepted but the output always has "T", so a date-time written with a
    // space and one written with "T" encode alike.
    if ((text[10] != u'T' && text[10] != u' ') || n < 16 || text[13] != u':' || !digitsAt({11, 12, 14, 15}))
        return std::nullopt;
    copy(11, 5);
    qsizetype at = 16;
    // A colon at 16 not followed by two digits leaves the position at 16, and the final check then
    // rejects the text.
    if (n >= 19 && text[16] == u':' && digitsAt({17, 18})) {
        copy(16, 3);
        at = 19;
    }
    if (at < n && text[at] == u'.') {
        ++at;
        // Fraction digits past three are read and dropped, and fewer are zero-padded: ".5" gives
        // ".500", ".12345" gives ".123".
        for (int place = 20; at < n && isDigit(text[at]); ++at, ++place)
            if (place < 23)
                out[place] = char(text[at].unicode());
    }
    // Anything left over, such as a zone suffix, makes the whole text unrecognised.
    if (at != n)
        return std::nullopt;
    return out;
}

QByteArray canonicalDateTimeBytes(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::QDateTime:
        // Milliseconds always take three digits, matching the form canonicalFromText produces.
        return value.toDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")).toLatin1();
    case QMetaType::QDate:
        return value.toDate().toString(Qt::ISODate).toLatin1() + "T00:00:00.000";
    default: {
        const QString text = value.toString();
        // Text that is not a date-time is hashed as its plain UTF-8 bytes.
        return canonicalFromText(text).value_or(text.toUtf8());
    }
    }
}

QByteArray fieldBytes(const QVariant& value, bool dateTime)
{
    // Null and invalid values give no bytes, so they encode like an empty text.
    if (value.isNull() || !value.isValid())
        return {};
    if (dateTime)
        return canonicalDateTimeBytes(value);
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? QByteArrayLiteral("1") : QByteArrayLiteral("0");
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        // All integer types pass through qint64, so the same number stored as int or as long long
        // gives the same bytes.
        return QByteArray::number(value.toLongLong());
    case QMetaType::Double:
        // A flag or a number stored as a real by hand reads back as the integer it is.
        if (const double d = value.toDouble(); d == double(qint64(d)))
            return QByteArray::number(qint64(d));
        // Seventeen significant digits reproduce any double exactly, e.g. 0.1 gives
        // "0.10000000000000001".
        return QByteArray::number(value.toDouble(), 'g', 17);
    case QMetaType::QByteArray:
        return value.toByteArray();
    default:
        // Any other type is hashed as the UTF-8 of its text form.
        return value.toString().toUtf8();
    }
}

// UTF-8 of the text, written straight into the encoding: verify encodes every entry of a room.
void appendUtf8(QByteArray& out, QStringView text)
{
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        char32_t c = text[i].unicode();
        // A valid surrogate pair is combined into one code point, which is then written as four
        // bytes.
        if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(text[i + 1].unicode()))
            c = QChar::surrogateToUcs4(char16_t(c), text[++i].unicode());
        if (c < 0x80) {
            out.append(char(c));
        } else if (c < 0x800) {
            out.append(char(0xc0 | c >> 6));
            out.append(char(0x80 | (c & 0x3f)));
        } else if (c < 0x10000) {
            out.append(char(0xe0 | c >> 12));
            out.append(char(0x80 | (c >> 6 & 0x3f)));
            out.append(char(0x80 | (c & 0x3f)));
        } else {
            out.append(char(0xf0 | c >> 18));
            out.append(char(0x80 | (c >> 12 & 0x3f)));
            out.append(char(0x80 | (c >> 6 & 0x3f)));
            out.append(char(0x80 | (c & 0x3f)));
        }
    }
}

// One field: its length, then its bytes as fieldBytes() has them, text without a copy on the way.
void appendValue(QByteArray& out, const QVariant& value, bool dateTime)
{
    const qsizetype at = out.size();
    // Four placeholder bytes hold the length, filled in once the field's bytes are known; e.g.
    // "AB" becomes 00 00 00 02 41 42.
    out.append(4, '\0');
    // A non-null QString is read in place from the variant, avoiding the copy toString() would
    // make; every other type, and a null string, goes through fieldBytes.
    if (value.typeId() == QMetaType::QString && !value.isNull()) {
        const QString& text = *static_cast<const QString*>(value.constData());
        const std::optional<QByteArray> canonical = dateTime ? canonicalFromText(text) : std::nullopt;
        if (canonical)
            out.append(*canonical);
        else
            appendUtf8(out, text);
    } else {
        out.append(fieldBytes(value, dateTime));
    }
    // The length counts only the bytes after the placeholder.
    qToBigEndian(quint32(out.size() - at - 4), out.data() + at);
}

QByteArray encode(char kind, const QVariant* values, int count, std::initializer_list<int> dateTimes)
{
    QByteArray out;
    out.reserve(192);
    // The kind byte comes first, so an entry and an item with equal fields still hash differently.
    out.append(kind);
    for (int i = 0; i < count; ++i)
        appendValue(out, values[i], std::find(dateTimes.begin(), dateTimes.end(), i) != dateTimes.end());
    return out;
}

QByteArray digestOver(const QByteArray& previous, const QByteArray& encoding)
{
    // sodium_init runs once per process; a failure is remembered and every later call raises
    // Error.
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        throw Error(QStringLiteral("The hash library could not be started."));
    crypto_generichash_state state;
    // libsodium's generic hash, unkeyed, producing digestSize bytes over the previous digest
    // followed by the encoding. The length prefixes keep the field boundaries inside the hashed
    // bytes.
    crypto_generichash_init(&state, nullptr, 0, digestSize);
    crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(previous.constData()), std::size_t(previous.size()));
    crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(encoding.constData()), std::size_t(encoding.size()));
    QByteArray out(digestSize, Qt::Uninitialized);
    crypto_generichash_final(&state, reinterpret_cast<unsigned char*>(out.data()), digestSize);
    return out;
}

QString entryColumns(const QString& alias)
{
    QStringList out;
    for (const QString& field : entryFields())
        out << alias + QLatin1Char('.') + field;
    // E.g. alias "C" gives "C.EVPNO, C.UNIQUEKEY, …".
    return out.join(QStringLiteral(", "));
}

QString itemColumns(const QString& alias)
{
    QStringList out;
    for (const QString& field : itemFields())
        out << alias + QLatin1Char('.') + field;
    return out.join(QStringLiteral(", "));
}

// Offsets into a row of itemsWithEntries: the item fields, then the head, then the entry fields,
// then the link.
constexpr int itemAt = rowItemAt;
constexpr int headAt = rowHeadAt;
constexpr int entryAt = rowEntryAt;
constexpr int linkAt = rowLinkAt;

QString itemsWithEntries(const QString& itemSource)
{
    // The LEFT JOIN still yields one row for an item without entries, with null entry columns,
    // which is why callers test the entry key for null.
    return QStringLiteral("SELECT ") + itemColumns(QStringLiteral("P")) + QStringLiteral(", P.CHAINHEAD, ")
           + entryColumns(QStringLiteral("C")) + QStringLiteral(", C.CHAINLINK FROM ") + itemSource
           + QStringLiteral(" LEFT JOIN Evidence..EVP_COC C ON C.EVPNO = P.EVPNO ");
}

} // namespace

const QStringList& entryFields()
{
    // This order is both the column order of the queries and the field order of entryEncoding,
    // which reads values by EntryField position; reordering it changes every digest.
    static const QStringList fields{"EVPNO",    "UNIQUEKEY", "DATE",   "TIME",      "PERSON",
                                    "EVENT",    "LOCATION",  "SEALED", "SEALBROKE", "RESEALED"};
    return fields;
}

const QStringList& itemFields()
{
    // Column order of the queries and field order of itemEncoding alike.
    static const QStringList fields{"EVPNO", "UNIQUEKEY", "CUSTODY", "ARCHIVE"};
    return fields;
}

QString linkColumn()
{
    return QStringLiteral("CHAINLINK");
}

QString headColumn()
{
    return QStringLiteral("CHAINHEAD");
}

QString canonicalDateTime(const QVariant& value)
{
    return QString::fromUtf8(canonicalDateTimeBytes(value));
}

QByteArray entryEncoding(const QVariant* values)
{
    // Date and Time are canonicalised, so the same moment hashes alike whether it is read as text
    // or as a typed value.
    return encode(entryKind, values, int(EntryField::Count), {int(EntryField::Date), int(EntryField::Time)});
}

QByteArray itemEncoding(const QVariant* values)
{
    return encode(itemKind, values, int(ItemField::Count), {});
}

const QByteArray& chainStart()
{
    // The digest treated as coming before each item's first entry; finish() resets the walk to it.
    static const QByteArray zero(digestSize, '\0');
    return zero;
}

QByteArray entryDigest(const QByteArray& previous, const QVariant* entryValues)
{
    return digestOver(previous, entryEncoding(entryValues));
}

QByteArray headDigest(const QByteArray& newestEntry, const QVariant* itemValues)
{
    return digestOver(newestEntry, itemEncoding(itemValues));
}

QByteArray tagOf(const QByteArray& digest)
{
    // Entries keep only this leading part of the digest before them.
    return digest.left(tagSize);
}

QString sealText(const QByteArray& previousTag, const QByteArray& digest)
{
    // Lowercase hex of the two parts joined.
    return QString::fromLatin1((previousTag + digest).toHex());
}

QString sealText(const Seal& seal)
{
    return sealText(seal.previousTag, seal.digest);
}

std::optional<Seal> parseSeal(const QVariant& stored, int previousBytes)
{
    if (stored.isNull())
        return std::nullopt;
    const QString text = stored.toString();
    // Any other length, or any character that is not hex, gives nullopt; both upper- and lowercase
    // hex are accepted.
    if (text.size() != 2 * (previousBytes + digestSize))
        return std::nullopt;
    const auto nibble = [](char16_t c) -> int {
        if (c >= u'0' && c <= u'9')
            return c - u'0';
        if (c >= u'a' && c <= u'f')
            return c - u'a' + 10;
        if (c >= u'A' && c <= u'F')
            return c - u'A' + 10;
        return -1;
    };
    QByteArray bytes(previousBytes + digestSize, Qt::Uninitialized);
    const QChar* chars = text.constData();
    for (int i = 0; i < bytes.size(); ++i) {
        const int high = nibble(chars[2 * i].unicode());
        const int low = nibble(chars[2 * i + 1].unicode());
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes[i] = char(high << 4 | low);
    }
    // The first previousBytes bytes are the previous part and the rest is the digest.
    return Seal{bytes.left(previousBytes), bytes.mid(previousBytes)};
}

std::optional<Seal> parseHead(const QVariant& stored)
{
    // A head's previous part is the newest entry's whole digest, not a tag.
    return parseSeal(stored, digestSize);
}

QString problemText(Problem problem)
{
    switch (problem) {
    case Problem::EntryEdited:
        return QStringLiteral("entry edited");
    case Problem::EntryMissingBefore:
        return QStringLiteral("entry missing before");
    case Problem::EntryInserted:
        return QStringLiteral("entry inserted");
    case Problem::ItemFlagsChanged:
        return QStringLiteral("item flags changed");
    }
    // A value outside the enum gives empty text.
    return {};
}

void ChainWalk::addEntry(const QVariant* entryValues, const QVariant& storedSeal)
{
    m_hasEntries = true;
    const std::optional<Seal> seal = parseSeal(storedSeal);
    // Only the first problem of an item is kept; later entries still move m_previous on.
    if (!m_broken) {
        std::optional<Problem> problem;
        // A missing or blank seal counts as an inserted entry, while a seal that is present but
        // unreadable counts as an edited one.
        if (!seal)
            problem = storedSeal.isNull() || storedSeal.toString().trimmed().isEmpty() ? Problem::EntryInserted
                                                                                      : Problem::EntryEdited;
        else if (seal->previousTag != tagOf(m_previous))
            problem = Problem::EntryMissingBefore;
        else if (seal->digest != entryDigest(m_previous, entryValues))
            problem = Problem::EntryEdited;
        if (problem)
            m_broken = BrokenLink{{},
                                  {},
                                  entryValues[int(EntryField::UniqueKey)].toString().trimmed(),
                                  canonicalDateTime(entryValues[int(EntryField::Date)]).left(10),
                                  canonicalDateTime(entryValues[int(EntryField::Time)]).mid(11, 8),
                                  *problem};
    }
    // After a break the walk goes on from what is stored, so that the head is judged on its own.
    m_previous = seal ? seal->digest : QByteArray(digestSize, '\xff');
}

std::optional<BrokenLink> ChainWalk::finish(const QVariant* itemValues, const QVariant& storedHead)
{
    // Moving out leaves m_broken engaged, which is why it is reset below.
    std::optional<BrokenLink> broken = std::move(m_broken);
    if (!broken) {
        const std::optional<Seal> head = parseHead(storedHead);
        const bool neverSealed = !head && (storedHead.isNull() || storedHead.toString().trimmed().isEmpty());
        // An item the new-record routine made has no head until its first custody change.
        const bool untouched = neverSealed && !m_hasEntries && fieldBytes(itemValues[int(ItemField::Custody)], false) == "0"
                               && fieldBytes(itemValues[int(ItemField::Archive)], false) == "0";
        if (!untouched) {
            std::optional<Problem> problem;
            // An item with entries or set flags whose head is missing or unreadable is reported as
            // changed flags.
            if (!head)
                problem = Problem::ItemFlagsChanged;
            else if (head->previousTag != m_previous)
                problem = Problem::EntryMissingBefore;
            else if (head->digest != headDigest(m_previous, itemValues))
                problem = Problem::ItemFlagsChanged;
            if (problem)
                broken = BrokenLink{{}, {}, {}, {}, {}, *problem};
        }
    }
    // Both kinds of break get the item's identifiers filled in here.
    if (broken) {
        broken->evpNo = itemValues[int(ItemField::EvpNo)].toString().trimmed();
        broken->itemKey = itemValues[int(ItemField::UniqueKey)].toString().trimmed();
    }
    // The state is reset so the same walk can serve the next item.
    m_previous = chainStart();
    m_hasEntries = false;
    m_broken.reset();
    return broken;
}

QByteArray storedDigest(const QVariant& storedSeal)
{
    const std::optional<Seal> seal = parseSeal(storedSeal);
    // An unreadable seal gives digestSize bytes of 0xff, just as addEntry continues after one.
    return seal ? seal->digest : QByteArray(digestSize, '\xff');
}

HeadState headStateBefore(const QVariant& storedHead, const QByteArray& newestDigest, bool hasEntries, const QVariant* itemValues)
{
    // Judges the head the way finish() does: Fits for a matching head or an untouched,
    // never-sealed item; EndMissing when it was made after another chain end; FlagsChanged
    // otherwise.
    const std::optional<Seal> head = parseHead(storedHead);
    if (!head) {
        const bool neverSealed = storedHead.isNull() || storedHead.toString().trimmed().isEmpty();
        const bool clear = fieldBytes(itemValues[int(ItemField::Custody)], false) == "0"
                           && fieldBytes(itemValues[int(ItemField::Archive)], false) == "0";
        return neverSealed && !hasEntries && clear ? HeadState::Fits : HeadState::FlagsChanged;
    }
    if (head->previousTag != newestDigest)
        return HeadState::EndMissing;
    return head->digest == headDigest(newestDigest, itemValues) ? HeadState::Fits : HeadState::FlagsChanged;
}

QString headSeal(const QByteArray& newestDigest, const QVariant* itemValues, HeadState before, const QVariant& storedHead)
{
    // Seals the head for the item's current fields while keeping any break it had; only Fits
    // produces a head that checks out whole.
    switch (before) {
    case HeadState::Fits:
        break;
    case HeadState::EndMissing: {
        // The tag of the chain end the head was made for, which the newest entry is not.
        const std::optional<Seal> old = parseHead(storedHead);
        QByteArray end = old ? old->previousTag : QByteArray(digestSize, '\xff');
        // If the old end equals the newest digest the new head would look whole, so 0xff bytes are
        // used instead.
        if (end == newestDigest)
            end = QByteArray(digestSize, '\xff');
        // The digest itself is computed over the newest digest, so only the end part keeps
        // reporting EndMissing.
        return sealText(end, headDigest(newestDigest, itemValues));
    }
    case HeadState::FlagsChanged:
        // A digest over no chain end there is: the flags stay reported as changed.
        return sealText(newestDigest, headDigest(QByteArray(digestSize, '\xff'), itemValues));
    }
    // Fits: the newest digest and the digest of the current item fields over it.
    return sealText(newestDigest, headDigest(newestDigest, itemValues));
}

QString itemChainStatement()
{
    // Date, time, key is the order the chain was sealed in, so a check must read entries in that
    // same order.
    return itemsWithEntries(QStringLiteral("Evidence..EVP_PRP P"))
           + QStringLiteral("WHERE P.UNIQUEKEY = ? ORDER BY C.DATE, C.TIME, C.UNIQUEKEY");
}

QString roomStatement()
{
    // Property numbers are never null: NULLS FIRST changes no order, but lets the server walk both
    // tables along their indexes of the number, which are made NULLS FIRST, instead of sorting them.
    return itemsWithEntries(QStringLiteral("Evidence..EVP_PRP P"))
           + QStringLiteral("ORDER BY P.EVPNO NULLS FIRST, P.UNIQUEKEY, C.DATE, C.TIME, C.UNIQUEKEY");
}

RoomCheck checkRoom(WdSqlDatabase& db, const RoomProgress& progress, int rowsPerRead)
{
    // Progress is reported every 10000 items and once more at the end with the total.
    constexpr qint64 progressEvery = 10000;
    db.ensureOpen();
    RoomCheck check;
    ChainWalk walk;
    QList<QVariant> row;
    row.reserve(linkAt + 1);
    QList<QVariant> item;
    QString itemKey;
    const auto finishItem = [&] {
        if (item.isEmpty())
            return;
        if (auto broken = walk.finish(item.constData(), item[headAt]))
            check.broken << *broken;
        ++check.items;
        if (progress && check.items % progressEvery == 0)
            progress(check.items);
    };
    // Rows of one item may come in two reads: the item is finished when the next one starts.
    const auto walkRows = [&](RowReader& rows) {
        qint64 read = 0;
        // appendRow adds to row, so the row is cleared after each use.
        while (rows.appendRow(row)) {
            ++read;
            const QString key = row[itemAt + int(ItemField::UniqueKey)].toString();
            // Rows come sorted by item, so a change of key ends the previous item; item keeps the
            // item columns and the head.
            if (item.isEmpty() || key != itemKey) {
                finishItem();
                item = row.mid(0, entryAt);
                itemKey = key;
            }
            // A null entry key is the single row of an item without entries.
            if (!row[entryAt + int(EntryField::UniqueKey)].isNull()) {
                walk.addEntry(row.constData() + entryAt, row[linkAt]);
                ++check.entries;
            }
            row.clear();
        }
        return read;
    };
    if (db.dialect().statementsAreRoundTrips()) {
        // The server's client library holds a whole result in memory, which for a room of a million
        // items took 1.8 GB: the rows come through a cursor, a batch at a time, all from the
        // cursor's one snapshot, planned for all its rows rather than for the first.
        const int rowsPerFetch = std::max(1, rowsPerRead);
        Transaction transaction(db);
        // SET LOCAL lasts only until this transaction ends, and a cursor declared without WITH
        // HOLD also exists only inside it.
        db.exec(QStringLiteral("SET LOCAL cursor_tuple_fraction = 1.0"));
        db.exec(QStringLiteral("DECLARE ek_room NO SCROLL CURSOR FOR ") + roomStatement());
        const QString fetch = QStringLiteral("FETCH %1 FROM ek_room").arg(rowsPerFetch);
        // A fetch returning fewer rows than asked ends the loop: with 1000 per fetch, 2500 rows
        // come as 1000, 1000, 500; an exact multiple costs one final empty fetch.
        while (walkRows(*db.openRows(fetch, {})) == rowsPerFetch) {
        }
        db.exec(QStringLiteral("CLOSE ek_room"));
        transaction.commit();
    } else {
        walkRows(*db.openRows(roomStatement(), {}));
    }
    // The last item has no following item to finish it.
    finishItem();
    if (progress)
        progress(check.items);
    return check;
}

qint64 sealUnsealedItems(WdSqlDatabase& db, const RoomProgress& progress)
{
    db.ensureOpen();
    const QString batchSql =
        itemsWithEntries(QStringLiteral("(SELECT * FROM Evidence..EVP_PRP WHERE CHAINHEAD IS NULL AND UNIQUEKEY > ? "
                                        "ORDER BY UNIQUEKEY LIMIT %1) P")
                             .arg(itemsPerBatch))
        + QStringLiteral("ORDER BY P.UNIQUEKEY, C.DATE, C.TIME, C.UNIQUEKEY");
    qint64 sealed = 0;
    QString after = QStringLiteral("");
    for (;;) {
        QStringList entryKeys, entrySeals, itemKeys, itemSeals;
        {
            const std::unique_ptr<RowReader> rows = db.openRows(batchSql, {after});
            QList<QVariant> row;
            QList<QVariant> item;
            QByteArray previous = chainStart();
            const auto finishItem = [&] {
                if (item.isEmpty())
                    return;
                itemKeys << item[int(ItemField::UniqueKey)].toString();
                // The head is the item's newest entry digest in full, or chainStart for an item
                // without entries, followed by the digest over the item fields.
                itemSeals << sealText(previous, headDigest(previous, item.constData()));
                previous = chainStart();
            };
            while (rows->appendRow(row)) {
                const QString key = row[int(ItemField::UniqueKey)].toString();
                if (item.isEmpty() || key != item[int(ItemField::UniqueKey)].toString()) {
                    finishItem();
                    item = row.mid(0, entryAt);
                }
                if (!row[entryAt + int(EntryField::UniqueKey)].isNull()) {
                    // Every entry of an unheaded item is sealed afresh from chainStart, replacing
                    // any seal it had.
                    const QByteArray digest = entryDigest(previous, row.constData() + entryAt);
                    entryKeys << row[entryAt + int(EntryField::UniqueKey)].toString();
                    entrySeals << sealText(tagOf(previous), digest);
                    previous = digest;
                }
                row.clear();
            }
            finishItem();
        }
        if (itemKeys.isEmpty())
            break;
        // All seals of one batch are written together, after the whole batch has been read.
        SealWrites writes(db);
        for (qsizetype i = 0; i < entryKeys.size(); ++i)
            writes.addEntry(entryKeys[i], entrySeals[i]);
        for (qsizetype i = 0; i < itemKeys.size(); ++i)
            writes.addHead(itemKeys[i], itemSeals[i]);
        writes.flush();
        sealed += itemKeys.size();
        after = itemKeys.last();
        if (progress)
            progress(sealed);
        // A short batch is the last one; a full batch leads to one more query, which may find
        // nothing.
        if (itemKeys.size() < itemsPerBatch)
            break;
    }
    return sealed;
}

// --- SealWrites

SealWrites::SealWrites(WdSqlDatabase& db) : m_db(db) {}

void SealWrites::addEntry(const QString& key, const QString& seal)
{
    m_entryKeys << key;
    m_entrySeals << seal;
}

void SealWrites::addHead(const QString& key, const QString& seal)
{
    m_itemKeys << key;
    m_itemSeals << seal;
}

void SealWrites::flush()
{
    // Entries are written before heads.
    write(QStringLiteral("Evidence..EVP_COC"), linkColumn(), m_entryKeys, m_entrySeals);
    write(QStringLiteral("Evidence..EVP_PRP"), headColumn(), m_itemKeys, m_itemSeals);
    // Cleared so that the same object can collect the next batch.
    m_entryKeys.clear();
    m_entrySeals.clear();
    m_itemKeys.clear();
    m_itemSeals.clear();
}

void SealWrites::write(const QString& table, const QString& column, const QStringList& keys, const QStringList& seals)
{
    if (keys.isEmpty())
        return;
    const SqlDialect& dialect = m_db.dialect();
    if (dialect.statementsAreRoundTrips()) {
        // One statement for all: a statement per row would cost a round trip per row.
        const QString sql = QStringLiteral("UPDATE ") + table + QStringLiteral(" AS T SET ") + column + QStringLiteral(" = L.SEAL FROM ")
                            + dialect.textListRows(QStringLiteral("L"), {QStringLiteral("ROWKEY"), QStringLiteral("SEAL")})
                            + QStringLiteral(" WHERE T.UNIQUEKEY = L.ROWKEY");
        // Keys and seals are each bound as one text-list parameter, and the dialect's rows pair
        // them by position.
        m_db.openRows(sql, {dialect.textList(keys), dialect.textList(seals)})->readToEnd();
        return;
    }
    // Where statements cost no round trip, one kept statement run per row is the cheapest.
    const QString sql = QStringLiteral("UPDATE ") + table + QStringLiteral(" SET ") + column + QStringLiteral(" = ? WHERE UNIQUEKEY = ?");
    for (qsizetype i = 0; i < keys.size(); ++i)
        m_db.openPreparedRows(sql, {seals[i], keys[i]})->readToEnd();
}

} // namespace ek::custodyseals
