// The request's recordset steps over the program's data environment. The
// report steps are left to the window (or the export tool) around it.
#pragma once

#include "data/environment/data_environment.h"
#include "request/request.h"

namespace porutomu::request {

class EnvironmentRecordsets final : public RecordsetSteps {
public:
    // `environment` outlives this object.
    explicit EnvironmentRecordsets(data::environment::DataEnvironment& environment) : m_environment(environment) {}

    data::Status closeRecordset(int memberId) override;
    data::Status setRecordsetSource(int memberId, const std::string& sql) override;
    data::Status openRecordset(int memberId) override;
    data::Status requeryRecordset(int memberId) override;

private:
    data::environment::DataEnvironment& m_environment;
};

}  // namespace porutomu::request
