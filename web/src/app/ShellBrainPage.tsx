// The brain screen of a "brain" route: the community's brain and public host, the member's key,
// effective role and label, and the contact of the route, which a change replaces in the history.
import { useCallback } from "react";
import { LazyBrainChatScreen } from "../workspaces/brain/LazyBrainChatScreen";
import type { Shell } from "./shell";
import { ownLabelFor } from "./shellLabels";

export function ShellBrainPage({ shell }: { shell: Shell }) {
  const { config, relay, router, conversations, effectiveRole } = shell;
  const { navigate } = router;
  const ownKey = relay.publicKey;
  const onContactIdChange = useCallback((contactId: string | null) => navigate("brain", { contactId, replace: true }), [navigate]);
  return (
    <LazyBrainChatScreen
      brainHttpUrl={config?.brainHttpUrl ?? ""}
      role={effectiveRole}
      pubkey={ownKey}
      communityHost={config?.kavelPublicHost ?? ""}
      contactId={router.route.contactId}
      onContactIdChange={onContactIdChange}
      selfLabel={ownLabelFor(ownKey, (key) => conversations.resolveAuthorLabel(key, ownKey), shell.settings.profile.displayName)}
    />
  );
}
