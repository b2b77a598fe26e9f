#pragma once
// Everything a dialog program uses of the framework.
#include "platdialog/AfxApp.h"
#include "platdialog/AfxMsgMap.h"
#include "platdialog/AfxRes.h"
#include "platdialog/AfxTypes.h"
#include "platdialog/AfxWnd.h"
