#pragma once

#include "api/MachineSignIn.h"
#include "api/TarnApi.h"

// The answer's tree is read and let go of on the worker, and so is an answer nobody waits for
// any more: a large catalogue takes tens of milliseconds to free, which the message thread must
// not spend. Shared by the client's own sources only.
template <typename Answer>
void TarnApi::readAnswer (CallKind kind, const juce::String& path, const juce::String& method, const juce::String& body,
                          int timeoutMs, std::function<Answer (Result&)> reader,
                          std::function<void (Result, Answer)> done, CallGroup* group, BodyReader readBody)
{
    auto calls = group != nullptr ? group->calls : nullptr;

    poolOf (kind).addJob (
        [this, kind, path, method, body, timeoutMs, reader = std::move (reader), calls, done = std::move (done),
         readBody = std::move (readBody)]
        {
            auto r = request (kind, path, method, body, timeoutMs, calls.get(), readBody);
            auto answer = reader (r);
            r.json = juce::var();

            post (
                [this, calls, done, r = std::move (r), answer = std::move (answer)]() mutable
                {
                    if (calls == nullptr || ! calls->isClosed())
                        done (r, std::move (answer));
                    else
                        pool.addJob ([unwanted = std::move (answer)]() mutable { unwanted = {}; });
                });
        });
}

template <typename Answer>
void TarnApi::getShared (std::shared_ptr<const SharedGet<Answer>> get, std::function<void (Result, Answer)> done,
                         std::shared_ptr<Cancellers> group)
{
    const auto key = baseUrl + get->path + "\n" + currentToken();

    if (machine->joinOrBegin<Answer> (key, { this, alive, group, std::move (done) }))
        return;

    poolOf (get->kind).addJob (
        [this, get, key, group, flag = alive, machineOfCall = machine]
        {
            auto readers = get->makeReaders();
            auto r = request (get->kind, get->path, "GET", {}, get->timeoutMs, group.get(), readers.body);
            auto answer = readers.answer (r);
            r.json = juce::var();

            // This client's going, or its window's, cancelled the call: whoever else waits asks again.
            const auto cut = ! r.ok() && (! flag->load() || (group != nullptr && group->isClosed()));

            // Not through post: the others waiting must hear even when this client has gone.
            juce::MessageManager::callAsync (
                [this, get, key, cut, flag, machineOfCall, r = std::move (r), answer = std::move (answer)]() mutable
                {
                    auto waiters = machineOfCall->template takeWaiters<Answer> (key);
                    waiters.erase (
                        std::remove_if (waiters.begin(), waiters.end(), [] (const auto& w) { return ! w.isWanted(); }),
                        waiters.end());

                    if (cut)
                    {
                        for (auto& w : waiters)
                            w.client->getShared (get, std::move (w.done), w.group);

                        return;
                    }

                    for (auto& w : waiters)
                        w.done (r, answer);

                    // Clients go on the message thread, so one whose flag still holds is there.
                    if (waiters.empty() && flag->load())
                        pool.addJob ([unwanted = std::move (answer)]() mutable { unwanted = {}; });
                });
        });
}
