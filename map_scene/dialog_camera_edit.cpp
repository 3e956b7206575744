/*
 * Edits one MapCamera record through a form. The constructor fills the widgets from the record and
 * only then connects the slots, so later signals come from changes made after loading. Slider,
 * colour and icon slots convert the widget's value into the record's units and then have
 * UpdatePreview redraw the icon from the record, never from the widgets. The number and
 * information text take another path: they stay in their fields until Save, when StoreData reads
 * them and also renews the template for new cameras.
 */
#include "map_scene/dialog_camera_edit.h"

#include "foundation/local_codepage.h"
#include "foundation/platform/debugger_output.h"
#include "map_scene/detail/drawn_icon_values.h"

#include "ui_dialog_camera_edit.h"

#include <QIntValidator>
#include <QPainter>
#include <QPixmap>
#include <QTransform>
#include <algorithm>

namespace {

using drawn_icon_values::kOpaque;

const char* const kCameraIconPath = ":/QuvMapQt/icons/cam_p.png";
const char* const kCircleIconPath = ":/QuvMapQt/icons/cam_pc.png";
constexpr std::uint32_t kPlainIconType = 0;
constexpr std::uint32_t kCircleIconType = 1;

constexpr int kNumberValidatorMax = 9999;
// Slider steps per 1.0 of the record's value: opacity 0.53 is position 53, scale 1.5 is position
// 15. Loading multiplies by these and the slots divide by them, so both directions must use the
// same constant.
constexpr int kAlphaSteps = 100;
constexpr int kScaleSteps = 10;
// A slider value written as a float comes back a hair below itself (0.53f
// times 100 is 52.99...); truncating that would move the slider.
constexpr double kSliderSlack = 1e-3;

// The record packs a colour as 0xRRGGBB: 0xFF8000 is red 255, green 128, blue 0. Blue needs no
// shift.
constexpr int kRedShift = 16;
constexpr int kGreenShift = 8;
constexpr std::uint32_t kByte = 0xFF;

// The camera's own colour heads the list under this name.
const char* const kOwnColorName = " ";

struct NamedColor
{
    Qt::GlobalColor color;
    const char* name;
};
// The picker shows these in this order, after the camera's own colour. The names are decoded as
// UTF-8.
const NamedColor kListedColors[] = {
    {Qt::black, "Черный"},
    {Qt::white, "Белый"},
    {Qt::red, "Красный"},
    {Qt::darkRed, "Темно-красный"},
    {Qt::darkGreen, "Темно-зеленый"},
    {Qt::blue, "Синий"},
    {Qt::darkBlue, "Темно-синий"},
    {Qt::magenta, "Фиолетовый"},
    {Qt::darkMagenta, "Темно-фиолетовый"},
    {Qt::yellow, "Желтый"},
    {Qt::darkYellow, "Темно-желтый"},
    {Qt::gray, "Серый"},
    {Qt::darkGray, "Темно-серый"},
    {Qt::lightGray, "Светло-серый"},
};

// What the next new camera starts from; renewed by every save.
MapCamera& CameraTemplate()
{
    // Lives as long as the program and is shared by all dialogs; until the first save it holds a
    // default-constructed camera.
    static MapCamera cameraTemplate;
    return cameraTemplate;
}

// The value the map draws, held within the slider's range before the cast:
// a map file may hold NaN or 1e30, which no int can take.
int SliderValue(double drawn, int steps, const QSlider& slider)
{
    // The cast truncates, so the slack comes first: 0.53f * 100 is about 52.999997, plus 0.001 is
    // 53.000997, which gives 53.
    return static_cast<int>(std::clamp(drawn * steps + kSliderSlack, static_cast<double>(slider.minimum()),
                                       static_cast<double>(slider.maximum())));
}

// The record's colour carries no opacity, so the caller supplies it: opaque for the picker, the
// drawn alpha for the preview.
QColor RecordColor(std::uint32_t color, int alpha)
{
    return QColor(static_cast<int>((color >> kRedShift) & kByte), static_cast<int>((color >> kGreenShift) & kByte),
                  static_cast<int>(color & kByte), alpha);
}

} // namespace

DialogCameraEdit::DialogCameraEdit(MapCamera* record, Purpose purpose, QWidget* parent)
    : QDialog(parent)
    , ui_(std::make_unique<Ui::DialogCameraEdit>())
    , record_(record)
    , cameraImage_(QString::fromLatin1(kCameraIconPath))
    , cameraCircleImage_(QString::fromLatin1(kCircleIconPath))
{
    // Replaces the whole record, whatever the caller put in it, and must come before LoadData,
    // which shows what the record holds.
    if (purpose == Purpose::kNewCamera)
        *record_ = CameraTemplate();
    ui_->setupUi(this);
    // The form's size, unless a larger system font needs more to show the texts whole.
    setFixedSize(size().expandedTo(minimumSizeHint()));
    LoadData();
    ConnectSlots();
}

// Defaulted here because unique_ptr needs the complete Ui::DialogCameraEdit to delete it, and the
// header only declares that class.
DialogCameraEdit::~DialogCameraEdit() = default;

// After LoadData, so that filling the widgets writes nothing into the record.
void DialogCameraEdit::ConnectSlots()
{
    connect(ui_->buttonSave, &QPushButton::clicked, this, &DialogCameraEdit::SaveDataClicked);
    connect(ui_->buttonCancel, &QPushButton::clicked, this, &DialogCameraEdit::CancelClicked);
    connect(ui_->sliderCameraAngle, &QSlider::valueChanged, this, &DialogCameraEdit::ChangedSliderAngle);
    connect(ui_->sliderCameraAlpha, &QSlider::valueChanged, this, &DialogCameraEdit::ChangedSliderAlpha);
    connect(ui_->sliderCameraScale, &QSlider::valueChanged, this, &DialogCameraEdit::ChangedSliderSize);
    connect(ui_->radioCameraPlain, &QRadioButton::toggled, this, &DialogCameraEdit::ToggledRadioCameraIcon);
    connect(ui_->radioCameraPlainCircle, &QRadioButton::toggled, this, &DialogCameraEdit::ToggledRadioCameraIcon);
    connect(ui_->pushButtonColorPicker, &QtColorPicker::colorChanged, this, &DialogCameraEdit::ChangedColor);
    connect(ui_->checkBoxShowOnAlarm, &QCheckBox::toggled, this, &DialogCameraEdit::CheckBoxShowOnAlarmToggled);
    connect(ui_->checkBoxShowOnNewAutoPlate, &QCheckBox::toggled, this,
            &DialogCameraEdit::CheckBoxShowOnNewAutoPlateToggled);
}

void DialogCameraEdit::LoadData()
{
    if (record_->QuvNumber > 0) {
        ui_->editNumber->setText(QString::number(record_->QuvNumber));
        ui_->editNumber->setValidator(new QIntValidator(0, kNumberValidatorMax, ui_->editNumber));
    }
    if (!record_->Info.empty())
        ui_->editInfo->setText(local_codepage::ToQString(record_->Info));
    if (record_->Type == kPlainIconType)
        ui_->radioCameraPlain->setChecked(true);
    else if (record_->Type == kCircleIconType)
        ui_->radioCameraPlainCircle->setChecked(true);

    ui_->sliderCameraAngle->setValue(record_->Angle);
    ui_->sliderCameraAlpha->setValue(
        SliderValue(drawn_icon_values::DrawnOpacity(record_->Alpha), kAlphaSteps, *ui_->sliderCameraAlpha));
    ui_->sliderCameraScale->setValue(
        SliderValue(drawn_icon_values::DrawnScale(record_->Scale), kScaleSteps, *ui_->sliderCameraScale));

    // The own colour becomes current before it is inserted, so insertColor finds it equal to the
    // current one and ties the button to entry 0. A listed colour of the same value, added later,
    // does not take that place.
    const QColor own = RecordColor(record_->Color, kOpaque);
    ui_->pushButtonColorPicker->setCurrentColor(own);
    ui_->pushButtonColorPicker->insertColor(own, QString::fromUtf8(kOwnColorName));
    for (const NamedColor& listed : kListedColors)
        ui_->pushButtonColorPicker->insertColor(QColor(listed.color), QString::fromUtf8(listed.name));

    ui_->checkBoxShowOnAlarm->setChecked(record_->ShowOnNewAlarm != 0);
    ui_->checkBoxShowOnNewAutoPlate->setChecked(record_->ShowOnNewAutoPlate != 0);
    // Needed here because no slot is connected yet to draw the first picture.
    UpdatePreview();
}

// Scales and turns the icon, then uses it as a stencil for the record's colour. The pixmap takes
// the size of the transformed image, so it grows and shrinks with scale and angle.
void DialogCameraEdit::UpdatePreview()
{
    const QImage* icon = record_->Type == kPlainIconType    ? &cameraImage_
                         : record_->Type == kCircleIconType ? &cameraCircleImage_
                                                            : nullptr;
    if (icon == nullptr)
        return; // an unknown type keeps the picture shown
    QTransform transform;
    const double scale = drawn_icon_values::DrawnScale(record_->Scale);
    transform.scale(scale, scale);
    transform.rotate(record_->Angle);
    QPixmap pixmap = QPixmap::fromImage(icon->transformed(transform, Qt::SmoothTransformation));
    QPainter painter(&pixmap);
    // SourceIn replaces the icon's own colours with the fill but multiplies the fill's alpha by
    // the icon's, so transparent parts stay transparent and smooth edges stay smooth.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(pixmap.rect(), RecordColor(record_->Color, drawn_icon_values::DrawnAlpha(record_->Alpha)));
    // The painter must let go of the pixmap before the label takes it.
    painter.end();
    ui_->labelImage->setPixmap(pixmap);
}

// A negative number would pass for a camera and never match one: it keeps
// the dialog open like 0.
void DialogCameraEdit::StoreData()
{
    record_->Info = local_codepage::FromQString(ui_->editInfo->text());
    // Empty text, or text that is not a whole number, fails the conversion and is stored as 0.
    bool isNumber = false;
    const int number = ui_->editNumber->text().toInt(&isNumber);
    record_->QuvNumber = isNumber && number > 0 ? number : 0;

    MapCamera& cameraTemplate = CameraTemplate();
    cameraTemplate = *record_;
    // These two belong to a single camera; the look and the flags carry over to the next new one.
    cameraTemplate.Info.clear();
    cameraTemplate.QuvNumber = 0;
}

void DialogCameraEdit::ChangedSliderAngle(int val)
{
    record_->Angle = val;
    UpdatePreview();
}

void DialogCameraEdit::ChangedSliderAlpha(int val)
{
    // Divided as double and then narrowed: position 53 becomes 0.53f, which SliderValue turns back
    // into 53.
    record_->Alpha = static_cast<float>(val / static_cast<double>(kAlphaSteps));
    UpdatePreview();
}

void DialogCameraEdit::ChangedSliderSize(int val)
{
    record_->Scale = static_cast<float>(val / static_cast<double>(kScaleSteps));
    UpdatePreview();
}

void DialogCameraEdit::ChangedColor(QColor color)
{
    // Opacity is left out: it has its own field, set by the alpha slider.
    record_->Color = (static_cast<std::uint32_t>(color.red()) << kRedShift)
                     | (static_cast<std::uint32_t>(color.green()) << kGreenShift)
                     | static_cast<std::uint32_t>(color.blue());
    UpdatePreview();
}

// Switching icons toggles both radio buttons, so this runs for each. It reads the buttons instead
// of the argument, so the last call leaves the record at the final choice.
void DialogCameraEdit::ToggledRadioCameraIcon(bool)
{
    if (ui_->radioCameraPlain->isChecked())
        record_->Type = kPlainIconType;
    else if (ui_->radioCameraPlainCircle->isChecked())
        record_->Type = kCircleIconType;
    UpdatePreview();
}

void DialogCameraEdit::CheckBoxShowOnAlarmToggled(bool on)
{
    record_->ShowOnNewAlarm = on ? 1 : 0;
}

void DialogCameraEdit::CheckBoxShowOnNewAutoPlateToggled(bool on)
{
    record_->ShowOnNewAutoPlate = on ? 1 : 0;
}

void DialogCameraEdit::SaveDataClicked()
{
    platform::DebuggerOutput("DialogCameraEdit::SaveDataClicked");
    // Must precede the check, which looks at the number just parsed. With 0 the dialog stays open,
    // and the record already holds the other edits.
    StoreData();
    if (record_->QuvNumber != 0)
        accept();
}

// Nothing is rolled back: slider, colour, icon and flag changes made so far remain in the record.
void DialogCameraEdit::CancelClicked()
{
    platform::DebuggerOutput("DialogCameraEdit::CancelClicked");
    reject();
}
