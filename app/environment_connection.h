// Start-up's view of DataEnvironment1's first connection.
#pragma once

#include "app/startup.h"
#include "data/environment/data_environment.h"

namespace porutomu::app {

class EnvironmentConnection final : public StartupConnection {
public:
    explicit EnvironmentConnection(data::environment::Connection& connection) : m_connection(connection) {}

    data::Status setConnectionString(const std::string& text) override
    {
        return m_connection.setConnectionString(text);
    }
    data::Status open() override { return m_connection.open("", "", "", -1); }
    data::Status beginTrans() override
    {
        // The level is stored by the caller and never read.
        auto level = m_connection.beginTrans();
        if (!level)
            return level.error();
        return {};
    }
    data::Status commitTrans() override { return m_connection.commitTrans(); }
    data::Status close() override { return m_connection.close(); }

private:
    data::environment::Connection& m_connection;
};

// The provider start-up uses in the program: the first connection of the
// program-wide data environment, which is created on this first call.
inline ConnectionProvider programConnectionProvider()
{
    return [adapter = std::shared_ptr<EnvironmentConnection>()]() mutable -> StartupConnection* {
        if (!adapter) {
            auto connection = data::environment::DataEnvironment::instance().connection(1);
            if (!connection)
                return nullptr;
            adapter = std::make_shared<EnvironmentConnection>(**connection);
        }
        return adapter.get();
    };
}

}  // namespace porutomu::app
