// The add-members dialog: people and bots not yet in the channel, chosen and handed to the shell,
// which adds them and closes the dialog, or leaves its error here.
import { MemberPicker, pubkeysForOptionIds } from "../memberPicker";
import { Button } from "../../platform/ui/Button";
import { ModalFrame } from "./ModalFrame";
import { pickerProps, type PickerInputs } from "./pickerInputs";
import { useSelection } from "./useSelection";

export interface AddMembersDialogProps extends PickerInputs {
  open: boolean;
  /** The conversation's label; none for "this channel". */
  channelLabel?: string | null;
  onClose: () => void;
  onAdd: (keys: string[]) => void;
  adding: boolean;
  error?: string | null;
  /** Keys already in the channel: never offered. */
  existingMemberKeys: readonly string[];
}

export function AddMembersDialog({ open, ...rest }: AddMembersDialogProps) {
  // Mounted afresh on each opening, so the choice starts empty.
  return open ? <AddMembersForm {...rest} /> : null;
}

function AddMembersForm({ channelLabel, onClose, onAdd, adding, error, existingMemberKeys, ...inputs }: Omit<AddMembersDialogProps, "open">) {
  const { selected, toggle } = useSelection();
  const keys = pubkeysForOptionIds(selected, inputs.agentPubkeys);
  const label = channelLabel?.trim() ?? "";
  return (
    <ModalFrame
      testId="add-members-dialog"
      title="Add members"
      description={label !== "" ? `Invite people and bots to #${label}.` : "Invite people and bots to this channel."}
      closeTestId="add-members-close"
      onClose={onClose}
    >
      <div className="space-y-2">
        <h3 className="text-sm font-medium">Invite</h3>
        <MemberPicker
          {...pickerProps(inputs)}
          excludePubkeys={existingMemberKeys}
          selectedIds={selected}
          onToggle={toggle}
          testIdPrefix="add-members-invite"
        />
      </div>
      {error ? (
        <p data-testid="add-members-error" role="alert" className="text-sm text-destructive">
          {error}
        </p>
      ) : null}
      <div className="flex justify-end gap-2">
        <Button variant="outline" onClick={onClose}>
          Cancel
        </Button>
        <Button data-testid="add-members-submit" disabled={keys.length === 0 || adding} onClick={() => onAdd(keys)}>
          {adding ? "Adding…" : keys.length > 0 ? `Add ${keys.length}` : "Add members"}
        </Button>
      </div>
    </ModalFrame>
  );
}
