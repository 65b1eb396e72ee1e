// The searchable checkbox list of people and bots that the create-channel and add-members dialogs
// embed. It keeps its own search text; the choice itself belongs to the dialog.
import { useMemo, useState } from "react";
import type { ConversationEntry } from "../../chat/conversationEntry";
import type { RosterMember } from "../../chat/memberLabels";
import { InviteOptionRow } from "./InviteOptionRow";
import { excludeByPubkeys, filterMemberOptions, memberPickerOptions, type AgentPubkeyMap, type UserProfileMap } from "./options";

export const PICKER_NO_MATCH_TEXT = "No teammates or bots match your search.";
export const PICKER_OFFLINE_TEXT = "Connect to invite teammates and bots.";

export interface MemberPickerProps {
  botEntries?: readonly Pick<ConversationEntry, "id" | "label" | "subtitle">[];
  rosterMembers?: readonly RosterMember[];
  selfPubkey?: string | null;
  userProfiles?: UserProfileMap;
  connected?: boolean;
  agentPubkeys?: AgentPubkeyMap;
  /** Keys already in (any case): never offered. */
  excludePubkeys?: readonly string[];
  /** Ids of the chosen options. */
  selectedIds: ReadonlySet<string>;
  onToggle(id: string): void;
  testIdPrefix: string;
}

export function MemberPicker({
  botEntries,
  rosterMembers,
  selfPubkey,
  userProfiles,
  connected = false,
  agentPubkeys,
  excludePubkeys,
  selectedIds,
  onToggle,
  testIdPrefix,
}: MemberPickerProps) {
  const [search, setSearch] = useState("");
  const options = useMemo(
    () => excludeByPubkeys(memberPickerOptions({ botEntries, rosterMembers, selfPubkey, userProfiles, connected, agentPubkeys }), excludePubkeys),
    [botEntries, rosterMembers, selfPubkey, userProfiles, connected, agentPubkeys, excludePubkeys],
  );
  const shown = useMemo(() => filterMemberOptions(options, search, true), [options, search]);
  return (
    <div className="space-y-2">
      <input
        type="search"
        data-testid={`${testIdPrefix}-search`}
        aria-label="Search people or bots"
        placeholder="Search people or bots"
        value={search}
        onChange={(event) => setSearch(event.target.value)}
        className="w-full rounded-md border border-border bg-background px-3 py-1.5 text-sm outline-none focus:ring-2 focus:ring-primary/40"
      />
      <div data-testid={`${testIdPrefix}-list`} className="max-h-[13rem] overflow-y-auto rounded-md border border-border p-1">
        {shown.length === 0 ? (
          <p className="px-2 py-3 text-center text-sm text-muted-foreground">{connected ? PICKER_NO_MATCH_TEXT : PICKER_OFFLINE_TEXT}</p>
        ) : (
          shown.map((option) => (
            <InviteOptionRow key={option.id} invite={option} checked={selectedIds.has(option.id)} onToggle={onToggle} testIdPrefix={testIdPrefix} />
          ))
        )}
      </div>
    </div>
  );
}
