#pragma once
// Resource ids of the configuration program.
#define IDD_KVCONFIGURER_DIALOG 102
#define IDR_MAINFRAME 128
#define IDB_PICTURE 132
#define IDC_DEVICE 1001
#define IDC_DEVICE_LABEL 1002
#define IDC_VIDEOMODE 1003
#define IDC_VIDEOMODE_LABEL 1004
#define IDC_PICTURE_RIGHT 1007
#define IDC_PICTURE_LEFT 1008
