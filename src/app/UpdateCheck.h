#pragma once

#include "app/Pk_AppOptions.h"
#include "processor/VersionCheckerNonModal.h"

#include <memory>

/** The application's update check, for the main window: at most about once a week on
    its own, and whenever the user asks. Message thread. */
namespace UpdateCheck
{
/** More whole days than this since the last check make the automatic question due. */
constexpr juce::int64 daysBetweenAutomaticChecks = 7;

/** At the main window's construction (normal start): on the first start stores today
    and returns false; otherwise true when more than 7 days passed since the last check. */
bool isAutomaticCheckDue (Pk_AppOptions& options, juce::Time now);

/** Stores today's day first (a refusal also postpones the next automatic question);
    with askFirst asks "Check for new updates now?" in an asynchronous box; then launches
    the checker (made on first use with "plakoris" and the version) attached to parent. */
void checkForUpdates (Pk_AppOptions& options, std::unique_ptr<VxLib::VersionCheckerNonModal>& checker, bool askFirst,
                      juce::Component* parent);
} // namespace UpdateCheck
