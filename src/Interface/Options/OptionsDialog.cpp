#include "Interface/Options/OptionsDialog.h"

#include <QDialogButtonBox>
#include <QIcon>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "Interface/Options/ApplicationOptionsTab.h"
#include "Interface/Options/CudaDeviceTab.h"
#include "Interface/Options/InputOptionsTab.h"
#include "Interface/Options/RenderingOptionsTab.h"
#include "InterfaceSettings/SettingsQt.h"
#include "VeskCore/Assert.h"
#include "Workspace/ApplicationContext.h"

OptionsDialog::OptionsDialog(const InterfaceServices& services, OptionsHooks hooks, QWidget* parent)
    : QDialog(parent), mTabWidget(new QTabWidget(this))
{
    setObjectName("OptionsDialog");
    setWindowTitle(tr("Options"));
    setWindowIcon(QIcon(":/Icons/Options.png"));
    const ApplicationContext& context = services.context();
    SettingsQt* store = context.settingsStore();
    VESK_THROW_CHECK(store, "The options dialog needs the application's settings store.");

    // The tabs are built in this order (each may write settings as it
    // loads) and shown as Rendering, Input, Cuda, Application.
    auto* cuda = new CudaDeviceTab(*store, mTabWidget);
    mTabWidget->addTab(new RenderingOptionsTab(context, mTabWidget), QIcon(), tr("Rendering"));
    mTabWidget->addTab(new InputOptionsTab(*store, context, hooks.renderDocument, mTabWidget), QIcon(),
                       tr("Input"));
    mTabWidget->addTab(cuda, QIcon(), tr("Cuda"));
    mTabWidget->addTab(new ApplicationOptionsTab(services, std::move(hooks), mTabWidget), QIcon(),
                       tr("Application"));
    mTabWidget->setCurrentIndex(0);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(mTabWidget);
    // Every change is already kept: closing is the only choice left.
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->setObjectName("OptionsButtons");
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // The changes of one event (a control may set several keys) are
    // written together, once the tabs are built.
    auto* save = new QTimer(this);
    save->setSingleShot(true);
    save->setInterval(0);
    connect(save, &QTimer::timeout, this, [store] { store->save(); });
    for (const QString& category : store->categories())
        for (const QString& key : store->categoryKeys(category))
            store->connectValueChanged(category + QLatin1Char('/') + key, save,
                                       [save](const QVariant&) { save->start(); });
}
