#include "app/UpdateCheck.h"

#include "app/AppVersion.h"

namespace UpdateCheck
{
bool isAutomaticCheckDue (Pk_AppOptions& options, juce::Time now)
{
    const auto today = Pk_AppOptions::dayNumber (now);

    if (options.getLastUpdateCheck() == Pk_AppOptions::neverChecked)
    {
        options.setLastUpdateCheck (today);
        return false;
    }

    // Compared without a subtraction from the stored day, which may be any int64 (a
    // difference with a day near the smallest one would overflow). A day after today
    // (a clock set back, a damaged file) is not due before its own time.
    return options.getLastUpdateCheck() < today - daysBetweenAutomaticChecks;
}

namespace
{
void launch (std::unique_ptr<VxLib::VersionCheckerNonModal>& checker, juce::Component* parent)
{
    if (checker == nullptr)
        checker = std::make_unique<VxLib::VersionCheckerNonModal> (AppVersion::updateProductKey, AppVersion::version);

    checker->launch (true, true, parent);
}
} // namespace

void checkForUpdates (Pk_AppOptions& options, std::unique_ptr<VxLib::VersionCheckerNonModal>& checker, bool askFirst,
                      juce::Component* parent)
{
    options.setLastUpdateCheck (Pk_AppOptions::dayNumber (juce::Time::getCurrentTime()));

    if (! askFirst)
    {
        launch (checker, parent);
        return;
    }

    juce::Component::SafePointer<juce::Component> safeParent (parent);
    auto* checkerHolder = &checker;
    juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::QuestionIcon, AppVersion::productName,
                                        "Check for new updates now?", "Yes", "No", parent,
                                        juce::ModalCallbackFunction::create ([safeParent, checkerHolder] (int result)
    {
        // The window owns the checker: without the window there is nothing to launch.
        if (result == 1 && safeParent != nullptr)
            launch (*checkerHolder, safeParent.getComponent());
    }));
}
} // namespace UpdateCheck
