// The page's entry: hands the selection its drawers, wires every part to the page, and
// draws the first view. Each module owns its state; this one owns none.

import { onLayoutChange } from "./layout_store.js";
import { drawWith } from "./selection.js";
import { fillLayerSelect, showLayerChoice } from "./layer_select.js";
import { focusTile, renderGrid, wireGrid } from "./grid.js";
import { wireTileDrag } from "./tile_drag.js";
import { renderRight, wireEditor } from "./editor.js";
import { wireKeyTools } from "./key_tools.js";
import { wireMoveDialog } from "./move_dialog.js";
import { wireAddProgramDialog } from "./add_program_dialog.js";
import { wireCopyLayerDialog } from "./copy_layer_dialog.js";
import { showChanges, wireChanges } from "./changes.js";
import { wireLayoutTransfer } from "./layout_transfer.js";
import { wireImportDialog } from "./import_dialog.js";
import { wireBackups } from "./backups.js";
import { wirePadLayout } from "./pad_layout.js";
import { wirePrintSheet } from "./print_sheet.js";
import { startStatus } from "./status.js";
import { wireSave } from "./save.js";
import { showSettingsNotice, wireSettings } from "./settings.js";
import { wireActivity } from "./activity.js";

drawWith({ grid: renderGrid, right: renderRight, focusTile, layerShown: showLayerChoice });
onLayoutChange(() => {
  renderGrid();
  showChanges();
});

fillLayerSelect();
startStatus();
wireSave();
wireSettings();
wireChanges();
wireLayoutTransfer();
wireImportDialog();
wireBackups();
wireActivity();
wirePadLayout();
wirePrintSheet();
wireEditor();
wireKeyTools();
wireMoveDialog();
wireAddProgramDialog();
wireCopyLayerDialog();
wireGrid();
wireTileDrag();
renderGrid();
showChanges();
showSettingsNotice();
