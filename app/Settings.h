#pragma once

// The web pages the window opens. They are the program's only settings and
// are fixed at build time: nothing is read at run time.
namespace settings {

inline constexpr char maker_site_url[] = "https://certivane.example/";
inline constexpr char distributor_site_url[] = "https://certivane.example/get/";
inline constexpr char privacy_page_url[] = "https://certivane.example/privacy/";

} // namespace settings
