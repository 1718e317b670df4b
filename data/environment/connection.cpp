/*
 * Connection keeps two copies of its connection string: m_connectionString, used for parsing and
 * opening, and m_shown, the one callers read, which a successful open strips of secrets when
 * Persist Security Info is false. open() checks state and options, parses the string and refuses
 * the data-shape provider, then calls openDatabase. openDatabase asks the injected opener for a
 * TableSource and records its path and stamp, which reopenIfChanged later compares with the file's
 * current stamp. Transactions are only a counter; close refuses while it is above zero and runs
 * the close callback before dropping the database.
 */
#include "data/environment/connection.h"

#include <algorithm>

#include "data/connection_string.h"
#include "data/jet/database.h"
#include "data/jet/page_file.h"

namespace porutomu::data::environment {

DatabaseOpener jetDatabaseOpener()
{
    // Wraps the opened database as a shared pointer to the read-only TableSource interface; an
    // open error is passed through unchanged.
    return [](const std::string& path, const std::string& password) -> Result<std::shared_ptr<const TableSource>> {
        auto db = jet::JetDatabase::open(path, password);
        if (!db)
            return db.error();
        return std::shared_ptr<const TableSource>(std::move(*db));
    };
}

// Both copies start equal; they differ only after a successful open without Persist Security Info.
Connection::Connection(std::string connectionString, DatabaseOpener opener)
    : m_connectionString(connectionString), m_shown(std::move(connectionString)), m_opener(std::move(opener))
{}

Status Connection::setConnectionString(std::string text)
{
    if (isOpen())
        return makeError(ErrorCode::State, "the connection string cannot be changed while the connection is open");
    m_connectionString = text;
    m_shown = std::move(text);
    return {};
}

Status Connection::open(std::string_view connectionString, std::string_view, std::string_view, long options)
{
    if (isOpen())
        return makeError(ErrorCode::State, "the connection is open already");
    if (options != -1 && options != 0)
        return makeError(ErrorCode::Unsupported, "only a synchronous open is available");
    // A non-empty argument replaces both copies before anything is checked, so it stays set even
    // when the open then fails.
    if (!connectionString.empty())
        m_connectionString = m_shown = std::string(connectionString);
    auto parsed = ConnectionString::parse(m_connectionString);
    if (!parsed)
        return parsed.error();
    auto settings = readConnectionSettings(m_connectionString);
    if (!settings)
        return settings.error();
    // This copy's password is overwritten at once; openDatabase reads the settings again for the
    // password it hands to the opener.
    std::fill(settings->databasePassword.begin(), settings->databasePassword.end(), '\0');
    if (settings->provider == ProviderKind::DataShape)
        return makeError(ErrorCode::Unsupported,
                         "the data-shape layer (MSDataShape) is not available: name the Jet provider directly");
    // The level reset and the stripping of m_shown happen only after the file opened; on failure
    // m_shown still holds the string as given.
    if (Status st = openDatabase(); !st)
        return st;
    m_transactionLevel = 0;
    if (!settings->persistSecurityInfo)
        m_shown = withoutSecrets(*parsed);
    return {};
}

Status Connection::openDatabase()
{
    // Settings come from the stored string, so reopenIfChanged can call this without arguments.
    auto settings = readConnectionSettings(m_connectionString);
    if (!settings)
        return settings.error();
    auto db = m_opener(settings->dataSource, settings->databasePassword);
    std::fill(settings->databasePassword.begin(), settings->databasePassword.end(), '\0');
    if (!db)
        return db.error();
    // Nothing is assigned until the opener succeeded, so a failed reopen leaves the previous
    // database, path and stamp in place.
    m_database = std::move(*db);
    m_path = settings->dataSource;
    m_openedAs = m_database->stamp();
    return {};
}

Status Connection::reopenIfChanged()
{
    if (!isOpen() || !m_openedAs)
        return {};
    // A file that cannot be stamped now counts as changed, so the open is tried and its error
    // returned.
    if (const std::optional<DataStamp> now = jet::PageFile::stampAt(m_path); now && *now == *m_openedAs)
        return {};
    return openDatabase();
}

Result<long> Connection::beginTrans()
{
    if (!isOpen())
        return makeError(ErrorCode::State, "the connection is closed");
    // Levels count from 1; commitTrans only steps back down.
    return ++m_transactionLevel;
}

Status Connection::commitTrans()
{
    if (!isOpen())
        return makeError(ErrorCode::State, "the connection is closed");
    if (m_transactionLevel == 0)
        return makeError(ErrorCode::State, "no transaction is open");
    --m_transactionLevel;
    return {};
}

Status Connection::close()
{
    if (!isOpen())
        return makeError(ErrorCode::State, "the connection is closed already");
    if (m_transactionLevel > 0)
        return makeError(ErrorCode::State, "a transaction is still open");
    // The callback runs while m_database is still set, so the recordsets it closes still see an
    // open connection.
    if (m_onClose)
        m_onClose();
    m_database.reset();
    return {};
}

}  // namespace porutomu::data::environment
