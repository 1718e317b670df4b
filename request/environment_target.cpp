/*
 * Carries out the request's four recordset steps by looking the member id up in the data
 * environment and forwarding the call to that recordset. When the id does not resolve, the
 * lookup's error is returned unchanged; otherwise the recordset's own status is returned.
 */
#include "request/environment_target.h"

namespace porutomu::request {

data::Status EnvironmentRecordsets::closeRecordset(int memberId)
{
    auto rs = m_environment.recordset(memberId);
    if (!rs)
        return rs.error();
    return (*rs)->close();
}

data::Status EnvironmentRecordsets::setRecordsetSource(int memberId, const std::string& sql)
{
    auto rs = m_environment.recordset(memberId);
    if (!rs)
        return rs.error();
    return (*rs)->setSource(sql);
}

data::Status EnvironmentRecordsets::openRecordset(int memberId)
{
    auto rs = m_environment.recordset(memberId);
    if (!rs)
        return rs.error();
    // No connection and no source passed: the environment's own apply.
    return (*rs)->open(-1, -1, -1);
}

data::Status EnvironmentRecordsets::requeryRecordset(int memberId)
{
    auto rs = m_environment.recordset(memberId);
    if (!rs)
        return rs.error();
    return (*rs)->requery(-1);
}

}  // namespace porutomu::request
