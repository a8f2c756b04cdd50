/*
 * Forwards point matching to a ControlPointsMatcher owned by the object, and registers a factory
 * for such objects in the application context.
 */
#include "Interface/Shell/WorkflowPointMatcher.h"

#include "Workflow/ControlPointsMatcher.h"
#include "Workspace/ApplicationContext.h"

WorkflowPointMatcher::WorkflowPointMatcher(int windowSize, int neighbourCount, double searchRange,
                                           const VeskCore::Settings* settings)
    : mMatcher(std::make_unique<ControlPointsMatcher>(windowSize, neighbourCount, searchRange))
{
    mMatcher->setSettings(settings);
}

// Defined here because unique_ptr needs the complete ControlPointsMatcher to delete it, and the
// header just declares that class.
WorkflowPointMatcher::~WorkflowPointMatcher() = default;

double WorkflowPointMatcher::matchPoint(const Marks& marks, const WorkspaceCameraPtr& target,
                                        Eigen::VectorXd& position)
{
    return mMatcher->matchPoint(marks, target, position);
}

void WorkflowPointMatcher::install(ApplicationContext& context, const VeskCore::Settings* settings)
{
    // The factory captures the bare settings pointer and passes it to each matcher it makes.
    context.setPointMatcherFactory([settings](int windowSize, int neighbourCount, double searchRange) {
        return std::make_unique<WorkflowPointMatcher>(windowSize, neighbourCount, searchRange, settings);
    });
}
