#include "app/OnlineHelp.h"

#include "gui/FieldFocus.h"

#include <optional>

void OnlineHelp::open (const juce::String& address)
{
    launch = std::make_unique<VxLib::WatchedSystemHandler> (address, [address] { showNoBrowserMessage (address); });
}

namespace
{
/** The message box, wide enough for its field to show the whole address. */
class NoBrowserBox : public juce::AlertWindow
{
public:
    explicit NoBrowserBox (const juce::String& address)
        : juce::AlertWindow (OnlineHelp::noBrowserTitle, OnlineHelp::noBrowserMessage, juce::MessageBoxIconType::InfoIcon, nullptr)
    {
        addTextEditor (OnlineHelp::addressFieldName, address);

        if (auto* field = getTextEditor (OnlineHelp::addressFieldName))
        {
            // Focused and selected as the box opens: ctrl+C copies the address at once.
            field->setReadOnly (true);
            field->setSelectAllWhenFocused (true);
            field->selectAll();
            addressTakesTheKeys.emplace (*this, *field);

            // The box takes the widest of its components into its width: an empty one as
            // wide as the address, with room for the field's frame.
            widthOfTheAddress.setSize (juce::roundToInt (field->getFont().getStringWidthFloat (address)) + 24, 1);
            addCustomComponent (&widthOfTheAddress);
        }

        addButton ("OK", 0, juce::KeyPress (juce::KeyPress::returnKey));
    }

private:
    juce::Component widthOfTheAddress;
    std::optional<VxLib::FieldTakesTheKeys> addressTakesTheKeys;
};
} // namespace

void OnlineHelp::showNoBrowserMessage (const juce::String& address)
{
    (new NoBrowserBox (address))->enterModalState (true, nullptr, true);
}
