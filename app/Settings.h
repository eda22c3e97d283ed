#pragma once

// The web pages the window opens, fixed at build time. (What is read at run
// time is only the window's own size and place: WindowState.cpp.)
namespace settings {

inline constexpr char maker_site_url[] = "https://certivane.example/";
inline constexpr char distributor_site_url[] = "https://certivane.example/get/";
inline constexpr char privacy_page_url[] = "https://certivane.example/privacy/";

} // namespace settings
