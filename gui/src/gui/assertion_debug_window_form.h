#pragma once

// The form of the debug window: the map-like view of the counterexamples on the left; on the right the
// sidebar with the counterexample selector, the selection hint, the three information panels with their
// titles, the zoom slider, the event-set mode, the two switches and the expand and contract buttons.

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpacerItem>
#include <QSplitter>
#include <QWidget>

#include "gui/debug_viewer/behaviour_event_information_widget.h"
#include "gui/debug_viewer/behaviour_information_widget.h"
#include "gui/widgets/maps_style_view.h"
#include "gui/widgets/node_information_widget.h"

class Ui_AssertionDebugWindow {
public:
    QGridLayout* gridLayout_2;
    QSplitter* splitter;
    Corvane::GUI::MapsStyleView* swimLaneGraph;
    QWidget* sidebar;
    QGridLayout* gridLayout;
    QComboBox* counterexampleComboBox;
    QLabel* selectionHintLabel;
    QLabel* selectedBehaviourTitle;
    Corvane::GUI::BehaviourInformationWidget* behaviourInformation;
    QLabel* selectedEvent;
    Corvane::GUI::BehaviourEventInformationWidget* eventInformation;
    QLabel* selectedNode;
    Corvane::GUI::NodeInformationWidget* nodeInformation;
    QSpacerItem* verticalSpacer;
    QSlider* zoomSlider;
    QGroupBox* eventTypeGroupBox;
    QHBoxLayout* eventSetModeLayout;
    QRadioButton* acceptancesRadioButton;
    QRadioButton* refusalsRadioButton;
    QCheckBox* hideInactiveCheckBox;
    QCheckBox* viewTausCheckBox;
    QPushButton* expandAllButton;
    QSpacerItem* horizontalSpacer;
    QPushButton* contractAllButton;
    QButtonGroup* eventSetButtonGroup;

    void setupUi(QWidget* AssertionDebugWindow);
    void retranslateUi(QWidget* AssertionDebugWindow);
};

namespace Ui {
class AssertionDebugWindow : public Ui_AssertionDebugWindow {};
} // namespace Ui
