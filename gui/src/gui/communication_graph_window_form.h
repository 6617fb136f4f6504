#pragma once

// The form of the communication graph window: the graph view on the left; on the right the selected
// component's name, alphabet and communication partners, the "Show Global Events" box, the zoom slider
// and the Save button.

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QPushButton>
#include <QSlider>
#include <QSplitter>
#include <QVBoxLayout>
#include <QWidget>

namespace Corvane::GUI {
class MapsStyleView;
class ScrollingLabel;
} // namespace Corvane::GUI

class Ui_CommunicationGraphWindow {
public:
    QGridLayout* gridLayout_2;
    QSplitter* splitter;
    Corvane::GUI::MapsStyleView* graphGraphicsView;
    QWidget* sidebar;
    QGridLayout* gridLayout;
    QFrame* informationContainer;
    QGridLayout* gridLayout_3;
    Corvane::GUI::ScrollingLabel* machineName;
    QGroupBox* alphabetGroupBox;
    QVBoxLayout* verticalLayout3;
    Corvane::GUI::ScrollingLabel* alphabet;
    QGroupBox* communicationPartnersGroupBox;
    QVBoxLayout* verticalLayout4;
    Corvane::GUI::ScrollingLabel* communicationPartners;
    QCheckBox* showGlobalEvents;
    QSlider* zoomSlider;
    QPushButton* saveButton;

    void setupUi(QWidget* CommunicationGraphWindow);
    void retranslateUi(QWidget* CommunicationGraphWindow);
};

namespace Ui {
class CommunicationGraphWindow : public Ui_CommunicationGraphWindow {};
} // namespace Ui
