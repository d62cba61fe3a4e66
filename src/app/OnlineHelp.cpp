#include "app/OnlineHelp.h"

void OnlineHelp::open (const juce::String& address)
{
    launch = std::make_unique<VxLib::WatchedSystemHandler> (address, [address] { showNoBrowserMessage (address); });
}

void OnlineHelp::showNoBrowserMessage (const juce::String& address)
{
    auto* box = new juce::AlertWindow (noBrowserTitle, noBrowserMessage, juce::MessageBoxIconType::InfoIcon, nullptr);
    box->addTextEditor (addressFieldName, address);

    if (auto* field = box->getTextEditor (addressFieldName))
    {
        field->setReadOnly (true);
        field->selectAll();
    }

    box->addButton ("OK", 0, juce::KeyPress (juce::KeyPress::returnKey));
    box->enterModalState (true, nullptr, true);
}
