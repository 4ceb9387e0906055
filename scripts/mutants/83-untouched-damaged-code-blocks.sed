# file: tools/import/update_bridge.cpp
# A row of a code of 0 or less is refused even when it equals its client
# field by field: an unmodified export of a damaged register never updates.
s/if (!guardado || !at_.intocada(/if (true || !at_.intocada(/
