import { CatalogPage } from "../boards/CatalogPage";
import { FORUM_THREADS } from "./catalogue";
import { SampleCard } from "./TileCard";

export function ForumThreadCard({ id, title, subtitle, detail }: { id: string; title: string; subtitle: string; detail: string }) {
  return <SampleCard testId={`forum-thread-${id}`} title={title} subtitle={subtitle} detail={detail} />;
}

export function ForumsPage() {
  return (
    <CatalogPage testId="forums-page-content" title="Forums" description="Community discussions and announcements.">
      <div className="grid grid-cols-1 gap-3 @3xl:grid-cols-3">
        {FORUM_THREADS.map((thread) => (
          <ForumThreadCard key={thread.id} {...thread} />
        ))}
      </div>
    </CatalogPage>
  );
}
