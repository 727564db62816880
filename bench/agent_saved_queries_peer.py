# The python3 peer of bench/agent_saved_queries_vs_python.sh: answers one of
# the saved-file queries CALLS times in one process, loading its files afresh
# each time as the server does, and prints each call's milliseconds, elapsed
# and of processor time.
#   python3 agent_saved_queries_peer.py TOOL SUPPORT CALLS
import datetime, glob, json, os, sys, time

tool, support, calls = sys.argv[1], sys.argv[2], int(sys.argv[3])
volume = "3F1C9A52-7E44-4D1B-9A0E-5B7C2D8E6F10"

def load(name):
    with open(os.path.join(support, name), "rb") as f:
        return json.load(f)

def size(n):
    return f"{n / 1e9:.1f} GB"

def reply(result):
    text = json.dumps(result, sort_keys=True, separators=(",", ":"))
    return json.dumps({"jsonrpc": "2.0", "id": 1, "result": {"content": [{"type": "text", "text": text}],
                       "structuredContent": result, "isError": False}}, sort_keys=True, separators=(",", ":"))

def receipts():
    records = sorted(load("cleanup-history.json"), key=lambda r: r["completedAt"], reverse=True)
    rows = [{"receipt_id": r["id"], "completed_at": r["completedAt"], "moved": size(r["movedBytes"]),
             "items": [{"path": i["originalPath"], "size": size(i["size"])} for i in r["recoveryItems"][:20]]}
            for r in records[:10]]
    return {"receipts": rows, "count": len(records)}

def status():
    proposal = load("Agent/proposals/0D15C0DE-0000-4000-8000-000000000126.json")
    records = load("cleanup-history.json")
    held = sum(i["size"] for r in records if r.get("volumeID") == volume for i in r["recoveryItems"])
    result = {"proposal_id": proposal["id"], "state": proposal["state"], "message": proposal["message"],
              "space": {"in_trash_from_cleanups": size(held), "in_trash_from_cleanups_bytes": held}}
    for r in records:
        if r["id"] == proposal.get("receiptID") and r.get("permanentlyRemovedItemCount", 0) > 0:
            result["deleted_for_good"] = size(r["permanentlyRemovedBytes"])
    return result

def changes():
    samples = [s for s in load("capacity-history-v1.json") if s["volumeID"] == volume]
    story = [c for c in load("storage-story-v1.json") if c["volumeID"] == volume]
    latest = max(c["capturedAt"] for c in story)
    since = (datetime.datetime.fromisoformat(latest.replace("Z", "+00:00")) - datetime.timedelta(days=30))
    since = since.strftime("%Y-%m-%dT%H:%M:%SZ")
    readings = sorted([(s["capturedAt"], s["total"] - s["available"]) for s in samples] +
                      [(c["capturedAt"], c["storage"]["total"] - c["storage"]["available"]) for c in story])
    before = [r for r in readings if r[0] <= since] or readings[:1]
    maps = [c for c in story if c["source"] == "diskMap" and c["capturedAt"] >= since]
    areas = {}
    if len(maps) >= 2:
        first = {d["domain"]: d["bytes"] for d in maps[0]["domains"]}
        for d in maps[-1]["domains"]:
            areas[d["domain"]] = d["bytes"] - first.get(d["domain"], 0)
    return {"since": since, "used_change": size(readings[-1][1] - before[-1][1]),
            "by_area": [{"area": k, "bytes": v} for k, v in sorted(areas.items(), key=lambda kv: -abs(kv[1]))]}

def suggestions():
    # The same selection as the server's default call: every selectable
    # candidate, largest first, the first 40 listed.
    with open(glob.glob(os.path.join(support, "last-scan-*.json"))[0], "rb") as f:
        scan = json.load(f)
    chosen = [c for c in scan["candidates"]
              if c["safety"] != "Protected" and c["recovery"] == "macOS Trash" and c["state"] == "available"]
    chosen.sort(key=lambda c: c["size"], reverse=True)
    items = []
    for c in chosen[:40]:
        item = {"id": c["category"] + ":" + c["path"], "path": c["path"], "name": c["displayName"],
                "category": c["category"], "size": size(c["size"]), "bytes": c["size"],
                "safety": "safe" if c["safety"] == "Safe to remove" else "review",
                "why": c["reason"], "impact": c["impact"]}
        if c["itemCount"] >= 2:
            item["files"] = c["itemCount"]
        if "modifiedAt" in c:
            item["last_changed"] = c["modifiedAt"][:10]
        items.append(item)
    return {"volume": "Bench", "scanned_at": scan["completedAt"], "scan_status": scan["status"],
            "count": len(chosen), "total": size(sum(c["size"] for c in chosen)), "items": items}

def saved_map():
    with open(glob.glob(os.path.join(support, "disk-map-v7-*.json"))[0], "rb") as f:
        return json.load(f)

def disk():
    # The files the server reads for it, each loaded whole: the receipts, the
    # capacity readings, the Story, the saved scan and the map.
    records = load("cleanup-history.json")
    held = sum(i["size"] for r in records if r.get("volumeID") == volume for i in r["recoveryItems"])
    samples = [(s["capturedAt"], s["available"]) for s in load("capacity-history-v1.json") if s["volumeID"] == volume]
    story = [(c["capturedAt"], c["storage"]["available"]) for c in load("storage-story-v1.json")
             if c["volumeID"] == volume]
    series = sorted(samples + story)[-90:]
    pace = (series[0][1] - series[-1][1]) / max(1, len(series)) if len(series) > 1 else 0
    with open(glob.glob(os.path.join(support, "last-scan-*.json"))[0], "rb") as f:
        scan = json.load(f)
    free = 400_000_000_000
    return {"volumes": [{"name": "Bench", "id": volume, "mount_path": "/", "free": size(free), "free_bytes": free,
                         "in_trash_from_cleanups": size(held), "free_after_emptying_trash": size(free + held),
                         "runway": {"pace": size(pace)}, "cleanup_scan_at": scan["completedAt"],
                         "map_at": saved_map()["createdAt"]}],
            "app_running": False}

def largest():
    node = saved_map()["root"]
    path = "/bench"
    while node["path"] != path:
        node = next(c for c in node["children"] if path == c["path"] or path.startswith(c["path"] + "/"))
    children = sorted(node["children"], key=lambda c: c["size"], reverse=True)
    items = [{"name": c["name"], "size": size(c["size"]), "bytes": c["size"], "path": c["path"],
              "kind": "folder" if c["children"] else "item"} for c in children[:20]]
    rest = sum(c["size"] for c in children[20:])
    return {"volume": "Bench", "path": node["path"], "size": size(node["size"]), "bytes": node["size"],
            "items": items, "more": f"{len(children) - 20} smaller items, {size(rest)} together"}

def measure():
    seen, total, files = set(), 0, 0
    for folder, dirs, names in os.walk(support):
        for name in names:
            s = os.lstat(os.path.join(folder, name))
            if (s.st_dev, s.st_ino) not in seen:
                seen.add((s.st_dev, s.st_ino))
                total += s.st_blocks * 512
                files += 1
    return {"count": 1, "total": size(total), "total_bytes": total, "files": files,
            "items": [{"path": support, "size": size(total), "bytes": total, "files": files}]}

def propose():
    # The server's refusal of a relative path, after it looks whether agents may call.
    os.path.exists(os.path.join(support, "Agent", "access-off"))
    paths = ["Library/Caches"]
    if any(not (p.startswith("/") or p.startswith("~")) for p in paths):
        return {"error": "Every path must be an absolute path. Patterns are only for measure_paths."}

def restore():
    receipt = "0D15C0DE-0000-4000-8000-00000000DE1E"
    for r in load("cleanup-history.json"):
        if r["id"] == receipt and r.get("permanentlyRemovedItemCount", 0) >= 1 and not r["recoveryItems"]:
            return {"error": "The person deleted this cleanup's items for good, so they can't be restored."}

answer = {"cleanup_receipts": receipts, "cleanup_status": status, "storage_changes": changes,
          "cleanup_suggestions": suggestions, "disk_status": disk, "largest_items": largest,
          "measure_paths": measure, "propose_cleanup": propose, "restore_cleanup": restore}[tool]
for _ in range(calls):
    start, processor = time.perf_counter(), time.process_time()
    line = reply(answer())
    print(f"{(time.perf_counter() - start) * 1000:.3f} {(time.process_time() - processor) * 1000:.3f}", flush=True)
