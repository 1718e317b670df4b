// The data environment as a report's data source: a report asks for its
// data member by name and reads the rows of that command's recordset member.
#pragma once

#include "data/environment/data_environment.h"
#include "reports/model/record_source.h"

namespace porutomu::request {

class EnvironmentRecordSource final : public reports::ReportRecordSource {
public:
    // `environment` outlives this source (the program-wide one lives until the end).
    explicit EnvironmentRecordSource(const data::environment::DataEnvironment& environment) : m_environment(environment)
    {}
    data::Result<std::shared_ptr<const reports::RecordList>> records(std::string_view member) const override;

private:
    const data::environment::DataEnvironment& m_environment;
};

}  // namespace porutomu::request
