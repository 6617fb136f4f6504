#pragma once

// The form of the machine graph window: the graph view on the left; on the right the panel of the
// selected state above the zoom slider and the Save button.

#include <QFrame>
#include <QGridLayout>
#include <QPushButton>
#include <QSlider>
#include <QSplitter>
#include <QVBoxLayout>
#include <QWidget>

namespace Corvane::GUI {
class MapsStyleView;
class NodeInformationWidget;
} // namespace Corvane::GUI

class Ui_MachineGraphWindow {
public:
    QGridLayout* gridLayout_2;
    QSplitter* splitter;
    Corvane::GUI::MapsStyleView* graphGraphicsView;
    QWidget* sidebar;
    QGridLayout* gridLayout;
    QFrame* informationContainer;
    QVBoxLayout* verticalLayout4;
    Corvane::GUI::NodeInformationWidget* nodeInformation;
    QSlider* zoomSlider;
    QPushButton* saveButton;

    void setupUi(QWidget* MachineGraphWindow);
    void retranslateUi(QWidget* MachineGraphWindow);
};

namespace Ui {
class MachineGraphWindow : public Ui_MachineGraphWindow {};
} // namespace Ui
