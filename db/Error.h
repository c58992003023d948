#pragma once

#include <QString>
#include <QVariantList>
#include <exception>

namespace ek {

// Base of every failure the program raises: a message text the user may see.
class Error : public std::exception
{
public:
    explicit Error(QString message) : m_message(std::move(message)), m_utf8(m_message.toUtf8()) {}
    const QString& message() const { return m_message; }
    const char* what() const noexcept override { return m_utf8.constData(); }
    // Adds context on the way up (e.g. which dataset failed) without changing the error's type.
    void appendToMessage(const QString& text) { setMessage(m_message + text); }

protected:
    void setMessage(const QString& message)
    {
        m_message = message;
        m_utf8 = message.toUtf8();
    }

private:
    QString m_message;
    QByteArray m_utf8;
};

// A failure reported by the database engine or the data-access layer. Carries the statement and its
// bound values so the fault can be found; callers must never put a password into either.
class DbError : public Error
{
public:
    DbError(QString message, QString sql = {}, QVariantList values = {})
        : Error(std::move(message)), m_sql(std::move(sql)), m_values(std::move(values))
    {
    }
    const QString& sql() const { return m_sql; }
    const QVariantList& values() const { return m_values; }
    // Message, statement and values on separate lines, for logs and crash reports.
    QString details() const;

private:
    QString m_sql;
    QVariantList m_values;
};

} // namespace ek
