/*
 * Supplies RenderSystem's default destructor and a shutdown that does nothing.
 */
#include "renderSystem.h"

namespace Kel {

RenderSystem::~RenderSystem() = default;

void RenderSystem::shutdown()
{
}

} // namespace Kel
