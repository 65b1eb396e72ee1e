// Incoming phone calls of a member who added the RingCentral plugin: the directory is asked every
// few seconds, and a call ringing for the member shows in the top right corner.
import { useQuery } from "@tanstack/react-query";
import { Phone } from "lucide-react";
import { fetchRingCentralIncoming, type DirectoryContext } from "../../directory/client";
import { installedPluginIds } from "../../workspaces/plugins/installed";
import { INCOMING_POLL_MS, RINGCENTRAL_PLUGIN_ID, incomingCallEvent, isRingingForMember } from "./incomingCall";

export interface RingCentralIncomingCallsProps {
  directoryHttpUrl: string;
  communityHost: string;
  tenantUrl: string;
  memberKey: string | null | undefined;
}

export function RingCentralIncomingCalls({ directoryHttpUrl, communityHost, tenantUrl, memberKey }: RingCentralIncomingCallsProps) {
  const key = (memberKey ?? "").trim();
  // The plugin list lives in local storage and is read again with every render of the shell.
  const active = key !== "" && installedPluginIds(tenantUrl, key).includes(RINGCENTRAL_PLUGIN_ID);
  const ctx: DirectoryContext = { directoryHttpUrl, communityHost, pubkey: key };
  const query = useQuery({
    queryKey: ["ringcentral-incoming", directoryHttpUrl, communityHost, key],
    queryFn: () => fetchRingCentralIncoming(ctx),
    enabled: active && directoryHttpUrl.trim() !== "" && communityHost.trim() !== "",
    refetchInterval: INCOMING_POLL_MS,
    retry: false,
  });
  // A failed poll shows nothing: the last answer is not taken for a call still ringing.
  const event = active && !query.isError ? incomingCallEvent(query.data) : null;
  if (!isRingingForMember(event, key)) return null;
  return (
    <div
      data-testid="incoming-call-surface"
      role="status"
      className="fixed top-12 right-4 z-[70] flex items-center gap-3 rounded-xl border border-border bg-card px-4 py-3 text-card-foreground shadow-xl"
    >
      <span className="flex h-9 w-9 items-center justify-center rounded-full bg-primary text-primary-foreground">
        <Phone className="h-4 w-4" aria-hidden="true" />
      </span>
      <div className="min-w-0">
        <p className="text-sm font-semibold">Incoming call</p>
        <p data-testid="incoming-call-from" className="truncate text-sm text-muted-foreground">
          {event.from}
        </p>
      </div>
    </div>
  );
}
