// The brain screen of the active community, as the shell places it: the community's brain URL and
// public host, the member's key, and the contact kept in the address ("?contact=<id>"), which a
// contact change replaces.
import { useCallback, useMemo, useState } from "react";
import { resolveServiceConfig } from "../../../src/platform/serviceConfig";
import { BrainChatScreen } from "../../../src/workspaces/brain/BrainChatScreen";
import type { ChatRigScreenProps } from "../rig";

const contactOfAddress = () => new URLSearchParams(window.location.search).get("contact");

export default function BrainRigScreen({ relay, tenantUrl }: ChatRigScreenProps) {
  const config = useMemo(() => resolveServiceConfig(tenantUrl), [tenantUrl]);
  const [contact, setContact] = useState(contactOfAddress);
  const onContactIdChange = useCallback((next: string | null) => {
    const query = new URLSearchParams(window.location.search);
    if (next) query.set("contact", next);
    else query.delete("contact");
    window.history.replaceState(null, "", `?${query.toString()}`);
    setContact(next);
  }, []);
  return (
    <div className="flex h-screen flex-col bg-background text-foreground">
      <BrainChatScreen
        brainHttpUrl={config.brainHttpUrl}
        role="sales"
        pubkey={relay.publicKey}
        communityHost={config.kavelPublicHost}
        contactId={contact}
        onContactIdChange={onContactIdChange}
        selfLabel="Ana Ruiz"
      />
    </div>
  );
}
