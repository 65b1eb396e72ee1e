// The create-channel dialog: a name, open or private, and people and bots to invite. What was
// typed is kept as a draft until a creation is asked for, so a closed dialog reopens with it.
// Creation errors are the shell's to show (in its conversation banner).
import { useState } from "react";
import { MemberPicker, pubkeysForOptionIds } from "../memberPicker";
import { Button } from "../../platform/ui/Button";
import { readCreateChannelDraft, saveCreateChannelDraft, type ChannelVisibility } from "../../chat/localChannels";
import { Field, FIELD_CLASS } from "../FormField";
import { ModalFrame } from "./ModalFrame";
import { pickerProps, type PickerInputs } from "./pickerInputs";
import { useSelection } from "./useSelection";

export interface CreateChannelDialogProps extends PickerInputs {
  open: boolean;
  onClose: () => void;
  onCreate: (name: string, visibility: ChannelVisibility, invitees: string[]) => void;
  creating: boolean;
}

const VISIBILITIES: readonly { value: ChannelVisibility; label: string }[] = [
  { value: "open", label: "Open" },
  { value: "private", label: "Private" },
];

export function CreateChannelDialog({ open, ...rest }: CreateChannelDialogProps) {
  // Mounted afresh on each opening: the draft is read again and the choice starts empty.
  return open ? <CreateChannelForm {...rest} /> : null;
}

function CreateChannelForm({ onClose, onCreate, creating, ...inputs }: Omit<CreateChannelDialogProps, "open">) {
  const [draft] = useState(readCreateChannelDraft);
  const [name, setName] = useState(draft.name);
  const [visibility, setVisibility] = useState<ChannelVisibility>(draft.visibility);
  const { selected, toggle } = useSelection();
  const trimmed = name.trim();

  const edit = (nextName: string, nextVisibility: ChannelVisibility) => {
    setName(nextName);
    setVisibility(nextVisibility);
    saveCreateChannelDraft(nextName, nextVisibility);
  };
  const submit = () => {
    if (trimmed === "" || creating) return;
    // Asked for is done with: the draft goes even when the creation then fails.
    saveCreateChannelDraft("", "open");
    onCreate(trimmed, visibility, pubkeysForOptionIds(selected, inputs.agentPubkeys));
  };

  return (
    <ModalFrame testId="create-channel-dialog" title="Create channel" description="Added to the sidebar for this session." closeTestId="create-channel-close" onClose={onClose}>
      <form
        className="space-y-4"
        onSubmit={(event) => {
          event.preventDefault();
          submit();
        }}
      >
        <Field label="Name" htmlFor="create-channel-name">
          <input
            id="create-channel-name"
            data-testid="create-channel-name"
            className={FIELD_CLASS}
            placeholder="e.g. launch-week"
            autoComplete="off"
            autoFocus
            value={name}
            onChange={(event) => edit(event.target.value, visibility)}
          />
        </Field>
        <fieldset className="space-y-1">
          <legend className="text-sm font-medium">Visibility</legend>
          <div className="flex gap-4">
            {VISIBILITIES.map((option) => (
              <label key={option.value} className="flex items-center gap-2 text-sm">
                <input
                  type="radio"
                  name="create-channel-visibility"
                  data-testid={`create-channel-visibility-${option.value}`}
                  value={option.value}
                  checked={visibility === option.value}
                  onChange={() => edit(name, option.value)}
                />
                {option.label}
              </label>
            ))}
          </div>
        </fieldset>
        <div className="space-y-2">
          <h3 className="text-sm font-medium">Invite</h3>
          <MemberPicker {...pickerProps(inputs)} selectedIds={selected} onToggle={toggle} testIdPrefix="create-channel-invite" />
        </div>
        <div className="flex justify-end gap-2">
          <Button variant="outline" onClick={onClose}>
            Cancel
          </Button>
          <Button type="submit" data-testid="create-channel-submit" disabled={trimmed === "" || creating}>
            {creating ? "Creating…" : "Create"}
          </Button>
        </div>
      </form>
    </ModalFrame>
  );
}
