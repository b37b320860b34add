// SPDX-License-Identifier: MIT
#pragma once

// Resource numbers of the window, its controls, strings, icon and menu commands.

// Dialog templates
inline constexpr int IDD_ABOUTBOX = 100;
inline constexpr int IDD_MAIN_DIALOG = 102;

// Strings
inline constexpr int IDS_ABOUTBOX = 101;

// Icon
inline constexpr int IDR_MAINFRAME = 128;

// Controls
inline constexpr int IDOK = 1;
inline constexpr int IDC_READ = 1000;
inline constexpr int IDC_OPEN_FILE = 1001;
inline constexpr int IDC_SAVE_FILE = 1002;
inline constexpr int IDC_WRITE = 1004;
inline constexpr int IDC_VERIFY = 1007;
inline constexpr int IDC_ABOUT = 1009;
inline constexpr int IDC_PROGRESS = 1014;

// System-menu commands; the low four bits of a system command are the system's own.
inline constexpr unsigned IDM_ABOUTBOX = 0x0010;
inline constexpr unsigned kSysCommandMask = 0xFFF0;
