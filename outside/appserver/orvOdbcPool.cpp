/*
 * Hands out connections per connection string under one lock, and makes driver calls only outside
 * it.
 */
#include "outside/appserver/orvOdbcPool.h"

namespace orv {

std::shared_ptr<OdbcConnection> OdbcPool::Take(const std::string& connectionString)
{
    for (;;) {
        std::shared_ptr<OdbcConnection> connection;
        {
            std::lock_guard<std::mutex> guard(lock_);
            auto& idle = idle_[connectionString];
            if (idle.empty())
                break;
            // The most recently returned connection is tried first. A dead one is dropped at the
            // end of its loop turn, and its destructor closes it outside the lock.
            connection = std::move(idle.back());
            idle.pop_back();
        }
        if (!connection->Dead())
            return connection;
    }
    return std::make_shared<OdbcConnection>(connectionString);
}

void OdbcPool::Give(const std::string& connectionString, std::shared_ptr<OdbcConnection> connection)
{
    // A connection that is null or still held elsewhere is not kept. One refused because the pool
    // already holds maxIdle_ is closed when its last reference goes.
    if (!connection || connection.use_count() != 1)
        return;
    connection->ForgetProcedures(); // the catalogue may change between calls
    std::lock_guard<std::mutex> guard(lock_);
    auto& idle = idle_[connectionString];
    if (idle.size() < maxIdle_)
        idle.push_back(std::move(connection));
}

} // namespace orv
