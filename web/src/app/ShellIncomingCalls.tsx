// The member's ringing phone calls, for the active community.
import { RingCentralIncomingCalls } from "../agents/phone/RingCentralIncomingCalls";
import type { Shell } from "./shell";

export function ShellIncomingCalls({ shell }: { shell: Shell }) {
  return (
    <RingCentralIncomingCalls
      directoryHttpUrl={shell.config?.directoryHttpUrl ?? ""}
      communityHost={shell.config?.kavelPublicHost ?? ""}
      tenantUrl={shell.tenantUrl}
      memberKey={shell.relay.publicKey}
    />
  );
}
