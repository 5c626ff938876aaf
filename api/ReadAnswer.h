#pragma once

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
