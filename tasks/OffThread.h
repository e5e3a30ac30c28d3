#pragma once

#include <QMetaObject>
#include <QObject>
#include <QThreadPool>

#include <functional>
#include <utility>

namespace tasks {

// Runs work on a pool thread and then done(result) on context's thread, so work whose cost grows with
// a package (hashing it, waiting for processes to end) never holds up the window. done is dropped when
// context is gone by then.
template <typename Result>
void runOffThread(QObject *context, std::function<Result()> work, std::function<void(Result)> done)
{
    QThreadPool::globalInstance()->start([context, work = std::move(work), done = std::move(done)] {
        Result result = work();
        QMetaObject::invokeMethod(
            context, [done, result] { done(result); }, Qt::QueuedConnection);
    });
}

} // namespace tasks
