#pragma once

namespace VxLib::MakerAddresses
{
/** The maker's web address as shown (host name only). */
inline constexpr const char* webAddress = "www.velmora.com";
/** The home page the chrome opens in the web browser. */
inline constexpr const char* homePage = "https://www.velmora.com/";
/** The equalizer's online manual, opened from its settings menu. */
inline constexpr const char* equalizerManualPage = "https://www.velmora.com/manuals/tovenna-equalizer/";
/** The page of frequently asked questions that the write-access notice names. */
inline constexpr const char* faqPage = "https://www.velmora.com/faq/";
} // namespace VxLib::MakerAddresses
