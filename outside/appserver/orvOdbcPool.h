// Idle ODBC connections of the stand-in, kept per connection string between calls: opening a
// connection costs more than the call it serves. Only a connection whose transaction ended
// cleanly comes back, so a call never starts inside another call's work.
#pragma once

#include "outside/appserver/orvOdbc.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace orv {

class OdbcPool {
public:
    explicit OdbcPool(size_t maxIdlePerDatabase = 8) : maxIdle_(maxIdlePerDatabase) {}

    // An idle connection that is still alive, or a new one (raises as OdbcConnection does).
    std::shared_ptr<OdbcConnection> Take(const std::string& connectionString);
    // Kept for the next call unless someone else still holds it or enough are idle already.
    void Give(const std::string& connectionString, std::shared_ptr<OdbcConnection> connection);

private:
    std::mutex lock_;
    size_t maxIdle_;
    std::map<std::string, std::vector<std::shared_ptr<OdbcConnection>>> idle_;
};

} // namespace orv
