#pragma once

// The desktop layer's generic controls and layout, under the names the window's code uses.
#include "appkit/ConstraintLayout.h"
#include "appkit/FieldEditor.h"
#include "appkit/LayerOpacity.h"
#include "appkit/LayerStyle.h"
#include "appkit/LayerView.h"
#include "appkit/LayoutConstraint.h"
#include "appkit/TextField.h"
#include "appkit/TextFieldDelegate.h"

using appkit::ConstraintLayout;
using appkit::EditCommand;
using appkit::FieldEditor;
using appkit::layerOpacity;
using appkit::LayerShadow;
using appkit::LayerStyle;
using appkit::LayerView;
using appkit::LayoutAttribute;
using appkit::LayoutConstraint;
using appkit::setLayerOpacity;
using appkit::TextField;
using appkit::TextFieldDelegate;
