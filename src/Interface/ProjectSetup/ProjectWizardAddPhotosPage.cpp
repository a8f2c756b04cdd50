#include "Interface/ProjectSetup/ProjectWizardAddPhotosPage.h"

#include <QWizard>

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "Interface/Common/PendingActions.h"
#include "Interface/Common/InterfaceServices.h"
#include "Interface/ProjectSetup/PhotoListRules.h"
#include "Interface/ProjectSetup/ProjectSetupState.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/UserPrompts.h"
#include "VeskCore/Assert.h"

ProjectWizardAddPhotosPage::ProjectWizardAddPhotosPage(const QStringList& photos, ProjectSetupState& state,
                                                       QWidget* parent)
    : PhotoListPage(state.services(), 3, true, parent)
{
    setObjectName("ProjectWizardAddPhotosPage");
    setStyledTitle(tr("Photos selection page"));
    setStyledSubTitle(tr("Add photos to be processed."));
    explanation()->setText(
        tr("Photos can be added by clicking on the 'Plus' Button or by dragging and dropping them"));
    explanation()->setWordWrap(false);
    // Hidden while its target is pending.
    mVideoButton = new QPushButton(tr("Import Pictures from video"), this);
    mVideoButton->setObjectName("ProjectWizardAddPhotosPage/ImportPicturesFromVideo");
    const bool pending = PendingActions::isPending(mVideoButton->objectName());
    mVideoButton->setVisible(!pending);
    mVideoButton->setEnabled(!pending);
    pageLayout()->addWidget(mVideoButton);
    refuseNonPhotographs();
    addPhotos(photos);
}

ProjectSetupState* ProjectWizardAddPhotosPage::setupState() const
{
    auto* owner = ProjectSetupState::of(wizard());
    VESK_ASSERT(owner, "Dynamic cast failed");
    return owner;
}

QString ProjectWizardAddPhotosPage::progressTitle() const { return tr("Adding Photos to Workspace"); }

bool ProjectWizardAddPhotosPage::beginLoading()
{
    ProjectSetupState* owner = setupState();
    if (!owner)
        return false;
    owner->cameras().clear();
    return true;
}

void ProjectWizardAddPhotosPage::takeCameras(const LoadingResult& result)
{
    // A file that stopped reading after it was listed is named, not lost
    // without a word.
    if (!result.aborted) {
        const QString text = PhotoListRules::leftOutText(PhotoListRules::leftOut(photoPaths(), result.paths));
        if (!text.isEmpty())
            services().context().prompts().showWarning(text);
    }
    if (ProjectSetupState* owner = setupState())
        owner->cameras().assign(result.cameras.begin(), result.cameras.end());
}
