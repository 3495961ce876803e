# Reads a workbook with openpyxl, a reader of the format that is not ours, and prints its sheet names and
# the first sheet's cells as JSON: per row, per column, null for no cell or [data type, value].
import json
import sys

from openpyxl import load_workbook

book = load_workbook(sys.argv[1])
sheet = book.worksheets[0]
rows = []
for row in sheet.iter_rows():
    rows.append([None if cell.value is None else [cell.data_type, cell.value] for cell in row])
print(json.dumps({"sheets": book.sheetnames, "rows": rows}))
