import { Ellipsis, FolderOpen, Layers, Pencil, Play, Star, StarOff, TextCursorInput, Trash2 } from "lucide-react";
import { useRef, useState, type ReactNode } from "react";
import { useNavigate } from "react-router";

import { useRecordingActions } from "../data/recording_actions";
import type { Recording } from "../data/types";
import { useStartProject } from "../projects/start_project";
import { Button } from "../ui/button";
import { Menu, MenuContent, MenuItem, MenuSeparator, MenuTrigger } from "../ui/menu";
import { MoveToTrashDialog } from "./move_to_trash_dialog";
import { useOpenRecordingDialog, type RecordingDialog } from "./recording_dialogs";
import { RenameRecordingDialog } from "./rename_recording_dialog";

// The menu's items use the recording actions; they exist only while the menu is open, so a long
// list of cards does not carry a set of actions per card.
function RecordingMenuItems({
  recording,
  onRename,
  onTrash,
}: {
  recording: Recording;
  onRename: () => void;
  onTrash: () => void;
}) {
  const navigate = useNavigate();
  const { favorite, reveal } = useRecordingActions();
  const startProject = useStartProject();
  const id = encodeURIComponent(recording.id);
  return (
    // Clicks inside the menu must not reach the card or row beneath it.
    <div onClick={(event) => event.stopPropagation()}>
      <MenuItem onSelect={() => void navigate(`/recordings/${id}`)}>
        <Play aria-hidden />
        Play
      </MenuItem>
      <MenuItem disabled={!recording.file_exists} onSelect={() => void navigate(`/editor/${id}`)}>
        <Pencil aria-hidden />
        Edit
      </MenuItem>
      <MenuItem disabled={!recording.file_exists} onSelect={() => void startProject(recording)}>
        <Layers aria-hidden />
        Combine with Other Takes…
      </MenuItem>
      <MenuSeparator />
      <MenuItem onSelect={onRename}>
        <TextCursorInput aria-hidden />
        Rename…
      </MenuItem>
      <MenuItem onSelect={() => favorite.mutate({ id: recording.id, favorite: !recording.favorite })}>
        {recording.favorite ? <StarOff aria-hidden /> : <Star aria-hidden />}
        {recording.favorite ? "Remove from Favorites" : "Add to Favorites"}
      </MenuItem>
      <MenuItem disabled={!recording.file_exists} onSelect={() => void reveal(recording.id)}>
        <FolderOpen aria-hidden />
        Reveal in File Manager
      </MenuItem>
      <MenuSeparator />
      <MenuItem destructive onSelect={onTrash}>
        <Trash2 aria-hidden />
        Move to Trash…
      </MenuItem>
    </div>
  );
}

export function RecordingActionsMenu({
  recording,
  trigger,
  align = "end",
  onOpenChange,
}: {
  recording: Recording;
  trigger?: ReactNode;
  align?: "start" | "center" | "end";
  onOpenChange?: (open: boolean) => void;
}) {
  const [renaming, setRenaming] = useState(false);
  const [trashing, setTrashing] = useState(false);
  const hosted = useOpenRecordingDialog();
  // An item that opens a dialog keeps the focus there: handing it back to the menu's button would
  // pull it out of the dialog's field while the user already types.
  const dialogTakesFocus = useRef(false);
  const openDialog = (kind: RecordingDialog["kind"], open: (value: boolean) => void) => () => {
    dialogTakesFocus.current = true;
    if (hosted) {
      hosted({ kind, recording });
    } else {
      open(true);
    }
  };

  return (
    <>
      <Menu onOpenChange={onOpenChange}>
        <MenuTrigger asChild>
          {trigger ?? (
            <Button variant="ghost" size="icon-sm" aria-label={`More actions for ${recording.title}`}>
              <Ellipsis />
            </Button>
          )}
        </MenuTrigger>
        <MenuContent
          align={align}
          onCloseAutoFocus={(event) => {
            if (dialogTakesFocus.current) event.preventDefault();
            dialogTakesFocus.current = false;
          }}
        >
          <RecordingMenuItems
            recording={recording}
            onRename={openDialog("rename", setRenaming)}
            onTrash={openDialog("trash", setTrashing)}
          />
        </MenuContent>
      </Menu>
      {renaming && <RenameRecordingDialog recording={recording} open onOpenChange={setRenaming} />}
      {trashing && <MoveToTrashDialog recording={recording} open onOpenChange={setTrashing} />}
    </>
  );
}
