// Control ids of the common dialogs' templates. The system's own templates that
// replace the standard ones use the same ids, so this file is #define-only: resource
// scripts include it too.
#pragma once

#define CDC_PSH1 1024  // first extra push button (the print setup's "Setup...")
#define CDC_PSH2 1025
#define CDC_HELP 1038  // help button, shown with the show-help flag
#define CDC_CHX1 1040  // read-only box; find: whole word
#define CDC_CHX2 1041  // find: match case
#define CDC_RAD1 1056  // print: all; find: up
#define CDC_RAD2 1057  // print: selection; find: down
#define CDC_RAD3 1058  // print: pages
#define CDC_STC1 1088  // the current directory label
#define CDC_STC2 1089
#define CDC_STC3 1090
#define CDC_STC4 1091
#define CDC_LST1 1120  // file list
#define CDC_LST2 1121  // directory list
#define CDC_CMB1 1136  // file types; print setup: printers
#define CDC_CMB2 1137  // drives and places
#define CDC_EDT1 1152  // file name; find what; print from
#define CDC_EDT2 1153  // replace with; print to
#define CDC_EDT3 1154  // copies

// Colour dialog
#define CDC_COLOR_BASIC 720   // first of the 48 basic colour cells
#define CDC_COLOR_CUSTOM 800  // first of the 16 custom colour cells
#define CDC_COLOR_RED 706
#define CDC_COLOR_GREEN 707
#define CDC_COLOR_BLUE 708
#define CDC_COLOR_CURRENT 709
#define CDC_COLOR_ADD 712
#define CDC_COLOR_DEFINE 719

// The standard templates of the common dialogs' own resources.
#define CDT_FILEOPEN 1536
#define CDT_MULTIFILEOPEN 1537
#define CDT_PRINT 1538
#define CDT_PRINTSETUP 1539
#define CDT_FIND 1540
#define CDT_REPLACE 1541
#define CDT_COLOR 10
